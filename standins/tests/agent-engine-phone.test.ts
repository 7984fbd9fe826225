// Native engine frames, the tool probe, headset builds and glasses apps run on phones, against
// the hardware stand-in's adb server and iPhones.
import assert from "node:assert/strict";
import { stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { inflateSync } from "node:zlib";
import { appFileName } from "../agent/engine/builds.ts";
import { missingTool, type ToolchainRecord } from "../agent/engine/toolchains.ts";
import { adbDevice, startDevices, type RunningDevices } from "../devices/index.ts";
import { removeTempDirs, testAgent, type TestAgent } from "./helpers.ts";

let devices: RunningDevices;
let agent: TestAgent;
const toolchains: ToolchainRecord = {
  unity: { cli: "/opt/unity/unity-cli", editors: [{ version: "6000.0.32f1" }] },
  unreal: { editors: [{ version: "5.5.1" }] },
};

before(async () => {
  devices = await startDevices({
    devices: [adbDevice("QUEST0001", "Quest 3", "headset"), adbDevice("PIXEL0003", "Pixel 8", "phone")],
    iphones: [{ id: "IPHONE-A", name: "Ada's iPhone", ready: true }],
    teams: [
      { id: "TEAM1", name: "Ada Lovelace (Personal Team)" },
      { id: "TEAM2", name: "Analytical Engines Ltd" },
    ],
  });
  // Slow enough that polling sees every state of a build or a phone run.
  agent = await testAgent({
    speed: 4,
    adbPort: devices.adbPort,
    appleTool: devices.appleTool,
    toolchains,
    captureFirstDelayMs: 0,
  });
});

after(async () => {
  await agent.close();
  await devices.close();
  await removeTempDirs();
});

async function newProject(template: string, name = "Engine Test") {
  const answer = await agent.call("POST", "/projects", { name, template });
  assert.equal(answer.status, 200);
  return answer.body.id as string;
}

/** Polls a state until `done` says so, for a minute at most. */
async function until<T>(read: () => Promise<T>, done: (value: T) => boolean): Promise<T> {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > deadline) throw new Error("state not reached in time");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe("the tool probe", () => {
  test("what counts as missing for each engine", () => {
    const cases: [Parameters<typeof missingTool>[0], ToolchainRecord, string | undefined][] = [
      ["unity", {}, "No Unity Editor was found on this computer."],
      ["unity", { unity: { editors: [{ version: "6000.0.1f1" }] } }, "The Unity CLI is not installed."],
      ["unity", { unity: { cli: "unity", editors: [{ version: "6000.0.1f1" }] } }, undefined],
      ["visionos", {}, "Xcode was not found on this Mac."],
      ["visionos", { xcode: { version: "16.2", visionOS: [] } }, "Xcode has no visionOS simulator yet."],
      ["visionos", { xcode: { version: "16.2", visionOS: ["2.2"] } }, undefined],
      [
        "unreal",
        { unreal: { editors: [{ version: "4.27.2" }] } },
        "Unreal Engine 5 was not found on this computer.",
      ],
      ["unreal", { unreal: { editors: [{ version: "4.27.2" }, { version: "5.4.4" }] } }, undefined],
    ];
    for (const [kind, tools, text] of cases)
      assert.equal(missingTool(kind, tools), text, `${kind} ${JSON.stringify(tools)}`);
  });

  test("the probe answers the record the computer has, and follows its changes", async () => {
    assert.deepEqual((await agent.call("GET", "/toolchains")).body.unreal, {
      editors: [{ version: "5.5.1" }],
    });
    assert.equal((await agent.call("POST", "/toolchains/unreal-cpp/install")).status, 204);
    assert.equal((await agent.call("GET", "/toolchains")).body.cppInstall.state, "working");
    const done = await until(
      () => agent.call("GET", "/toolchains"),
      (answer) => answer.body.cppInstall.state !== "working",
    );
    assert.deepEqual(done.body.unreal.cpp, { found: "MSVC 14.42", ready: true });
  });
});

describe("engine frames", () => {
  test("a capture is a 1920 × 1080 PNG of the scene with the check read from it", async () => {
    const id = await newProject("unity-quest-developer");
    const empty = await fetchCapture(id);
    assert.equal(empty.status, 200);
    assert.equal(empty.check, "failed%3A%20nothing%20in%20view");
    await writeFile(
      join(agent.projectsDir, id, "App.jsx"),
      `export default () => (<><mesh position={[0, 1, 0]}><boxGeometry /><meshStandardMaterial color="#ff0000" /></mesh><mesh position={[2, 1, 0]}><sphereGeometry /><meshStandardMaterial color="#00ff00" /></mesh></>);\n`,
    );
    const frame = await fetchCapture(id);
    assert.equal(frame.check, "ok%3A%202%20objects%20in%20view");
    assert.deepEqual(pngSize(frame.png), [1920, 1080]);
    inflateSync(frame.png.subarray(41, frame.png.length - 12));
  });

  test("a capture or editor launch is refused while its engine is missing, and for web projects", async () => {
    const unreal = await newProject("unreal-vr-developer");
    toolchains.unreal = { editors: [{ version: "4.27.2" }] };
    try {
      for (const path of ["capture", "open-editor"]) {
        const answer = await agent.call("POST", `/projects/${unreal}/${path}`);
        assert.equal(answer.status, 409, path);
        assert.equal(answer.body.error, "Unreal Engine 5 was not found on this computer.");
      }
    } finally {
      toolchains.unreal = { editors: [{ version: "5.5.1" }] };
    }
    assert.equal((await agent.call("POST", `/projects/${unreal}/open-editor`)).status, 204);
    const web = await newProject("react-xr-developer");
    assert.equal((await agent.call("POST", `/projects/${web}/capture`)).status, 409);
  });
});

async function fetchCapture(id: string) {
  const res = await fetch(`${agent.url}/projects/${id}/capture`, {
    method: "POST",
    headers: { authorization: `Bearer ${agent.token}` },
  });
  return {
    status: res.status,
    check: res.headers.get("x-quillmoor-check"),
    png: Buffer.from(await res.arrayBuffer()),
  };
}

const pngSize = (png: Buffer) => [png.readUInt32BE(16), png.readUInt32BE(20)];

describe("headset builds", () => {
  test("a build goes building → installing → idle, writes Builds/<name>.apk and installs it on the headset", async () => {
    const id = await newProject("unity-quest-developer", "Garden: Tour!");
    assert.deepEqual((await agent.call("GET", `/projects/${id}/build`)).body, { state: "idle" });
    const before = devices.devices[0].installed.length;
    assert.equal((await agent.call("POST", `/projects/${id}/build`, { install: true })).status, 204);
    assert.equal((await agent.call("POST", `/projects/${id}/build`, { install: true })).status, 409);
    const seen = new Set<string>();
    const done = await until(
      () => agent.call("GET", `/projects/${id}/build`),
      (answer) => (seen.add(answer.body.state), ["idle", "failed"].includes(answer.body.state)),
    );
    assert.ok(seen.has("building"));
    assert.equal(done.body.message, "Installed on Quest 3.");
    assert.equal(done.body.app.path, "Builds/Garden-Tour.apk");
    assert.ok((await stat(join(agent.projectsDir, id, "Builds/Garden-Tour.apk"))).size > 0);
    assert.equal(devices.devices[0].installed.length, before + 1);
  });

  test("without a ready headset the app stays in Builds/; an export never installs", async () => {
    const id = await newProject("unity-ar-developer", "Export");
    devices.devices[0].state = "offline";
    try {
      await agent.call("POST", `/projects/${id}/build`, { install: true });
      const done = await until(
        () => agent.call("GET", `/projects/${id}/build`),
        (answer) => ["idle", "failed"].includes(answer.body.state),
      );
      assert.equal(done.body.message, "No headset is plugged in; the app is in Builds/Export.apk.");
    } finally {
      devices.devices[0].state = "device";
    }
    const installed = devices.devices[0].installed.length;
    await agent.call("POST", `/projects/${id}/build`, { install: false });
    const saved = await until(
      () => agent.call("GET", `/projects/${id}/build`),
      (answer) => ["idle", "failed"].includes(answer.body.state),
    );
    assert.equal(saved.body.message, "Saved Builds/Export.apk.");
    assert.equal(devices.devices[0].installed.length, installed);
  });

  test("app file names keep nothing a path could misread", () => {
    const cases: [string, string][] = [
      ["Garden Tour", "Garden-Tour"],
      ["../../etc/passwd", "etcpasswd"],
      ["…", "App"],
    ];
    for (const [name, file] of cases) assert.equal(appFileName(name), file, name);
  });
});

describe("phones", () => {
  test("an Android phone: building, installing, running while the phone loads its code, Stop ends the share", async () => {
    const id = await newProject("meta-glasses-developer", "Glasses");
    const idle = (await agent.call("GET", `/projects/${id}/phone`)).body;
    assert.equal(idle.state, "idle");
    assert.deepEqual(
      idle.phones.map((phone: { id: string; platform: string; ready: boolean }) => [
        phone.id,
        phone.platform,
        phone.ready,
      ]),
      [
        ["PIXEL0003", "android", true],
        ["IPHONE-A", "ios", true],
      ],
    );
    assert.deepEqual([idle.ios, idle.android], [[], []]);
    assert.equal((await agent.call("POST", `/projects/${id}/phone`, { phone: "PIXEL0003" })).status, 204);
    const seen = new Set<string>();
    const loaded = await until(
      () => agent.call("GET", `/projects/${id}/phone`),
      (answer) => (
        seen.add(answer.body.state),
        answer.body.state === "failed" || (answer.body.loaded && answer.body.state === "running")
      ),
    );
    assert.ok(seen.has("building"));
    assert.equal(loaded.body.serving, true);
    assert.equal(loaded.body.message, "Running on Pixel 8.");
    const opened = devices.devices[1].opened.at(-1)!;
    assert.match(opened, /^https:\/\/127\.0\.0\.2:\d+\/[0-9a-f]{32}\/$/);
    assert.equal((await agent.call("DELETE", `/projects/${id}/phone`)).status, 204);
    const stopped = (await agent.call("GET", `/projects/${id}/phone`)).body;
    assert.deepEqual([stopped.state, stopped.serving, stopped.loaded], ["idle", false, false]);
    await assert.rejects(fetch(opened.replace("https:", "http:")));
  });

  test("an iPhone is signed by the chosen team, else the first; an unknown phone is refused", async () => {
    const id = await newProject("meta-glasses-developer", "Glasses Two");
    const cases: [string | undefined, string][] = [
      ["TEAM2", "TEAM2"],
      [undefined, "TEAM1"],
    ];
    for (const [team, signedBy] of cases) {
      await agent.call("POST", `/projects/${id}/phone`, { phone: "IPHONE-A", team });
      await until(
        () => agent.call("GET", `/projects/${id}/phone`),
        (answer) => answer.body.loaded === true || answer.body.state === "failed",
      );
      assert.deepEqual(devices.iphoneInstalls.at(-1), { phoneId: "IPHONE-A", teamId: signedBy });
      await agent.call("DELETE", `/projects/${id}/phone`);
    }
    assert.equal((await agent.call("POST", `/projects/${id}/phone`, { phone: "NOPE" })).status, 409);
  });

  test("without adb or the platform's tool, each kind says what it lacks", async () => {
    const lonely = await testAgent();
    try {
      const id = (await lonely.call("POST", "/projects", { name: "G", template: "meta-glasses-developer" }))
        .body.id;
      const state = (await lonely.call("GET", `/projects/${id}/phone`)).body;
      assert.deepEqual([state.phones, state.ios.length > 0, state.android.length > 0], [[], true, true]);
    } finally {
      await lonely.close();
    }
  });
});
