// Headsets: the preview shared on the network (its own HTTPS server, token links, Host checks),
// talk sessions, and USB headsets behind the hardware stand-in's adb server.
import assert from "node:assert/strict";
import { connect } from "node:net";
import { after, before, describe, test } from "node:test";
import { isShareableAddress, shareAddresses } from "../agent/share/addresses.ts";
import { parseDeviceList } from "../agent/headset/adb.ts";
import { startedAddress } from "../devices/adb-server.ts";
import { adbDevice, startDevices, type RunningDevices } from "../devices/index.ts";
import { removeTempDirs, TOKEN, testAgent, waitFor, type TestAgent } from "./helpers.ts";
import { presentedCertificate, shareRequest } from "./share-client.ts";

let devices: RunningDevices;
let agent: TestAgent;
const opened: string[] = [];

before(async () => {
  devices = await startDevices({
    devices: [
      adbDevice("QUEST0001", "Quest 3", "headset"),
      adbDevice("PICO0002", "Pico 4", "headset", "unauthorized"),
      adbDevice("PIXEL0003", "Pixel 8", "phone"),
    ],
    open: (address) => opened.push(address),
  });
  agent = await testAgent({ adbPort: devices.adbPort });
});

after(async () => {
  await agent.close();
  await devices.close();
  await removeTempDirs();
});

async function newProject(on = agent) {
  const answer = await on.call("POST", "/projects", {
    name: "Headset Test",
    template: "react-xr-developer",
  });
  assert.equal(answer.status, 200);
  return answer.body.id as string;
}

async function share(id: string, on = agent): Promise<string[]> {
  assert.equal((await on.call("POST", `/projects/${id}/headset/lan`)).status, 204);
  const state = await on.call("GET", `/projects/${id}/headset`);
  return state.body.lan.urls;
}

const refused = (url: string) =>
  new Promise<boolean>((resolve) => {
    const target = new URL(url);
    const socket = connect({ host: target.hostname, port: Number(target.port) });
    socket.on("connect", () => resolve(!socket.destroy()));
    socket.on("error", () => resolve(true));
  });

const pem = (der: Buffer) =>
  `-----BEGIN CERTIFICATE-----\n${der.toString("base64")}\n-----END CERTIFICATE-----\n`;

describe("sharing on the network", () => {
  test("nothing is shared until asked; a share listens on each configured address behind its own token", async () => {
    const id = await newProject();
    assert.deepEqual((await agent.call("GET", `/projects/${id}/headset`)).body, {});
    const urls = await share(id);
    assert.deepEqual(
      urls.map((url) => new URL(url).hostname),
      ["127.0.0.2", "127.0.0.3", "127.0.0.4"],
    );
    const tokens = new Set(urls.map((url) => new URL(url).pathname));
    assert.equal(tokens.size, 1);
    assert.match([...tokens][0], /^\/[0-9a-f]{32}\/$/);
    // A second share of the same project is the same share.
    assert.deepEqual(await share(id), urls);
    await agent.call("DELETE", `/projects/${id}/headset/lan`);
  });

  test("the certificate is P-256, sha256, for exactly the shared addresses; trusting only it reaches the preview", async () => {
    const id = await newProject();
    const [url] = await share(id);
    const cert = await presentedCertificate(url);
    assert.equal(cert.publicKey.asymmetricKeyDetails?.namedCurve, "prime256v1");
    assert.equal(cert.subjectAltName, "IP Address:127.0.0.2, IP Address:127.0.0.3, IP Address:127.0.0.4");
    const ca = pem(cert.raw);
    const page = await shareRequest(url, { ca });
    assert.equal(page.status, 200);
    assert.match(page.body, /xr-dev\.js/);
    assert.equal(page.headers["referrer-policy"], "no-referrer");
    // The page's absolute addresses reach the preview through the link's cookie.
    const cookie = String(page.headers["set-cookie"]).split(";")[0];
    assert.match(String(page.headers["set-cookie"]), /Secure; HttpOnly; SameSite=Strict/);
    const origin = new URL(url).origin;
    assert.equal((await shareRequest(`${origin}/__quillmoor/version`, { ca, cookie })).status, 200);
    await agent.call("DELETE", `/projects/${id}/headset/lan`);
    assert.ok(await refused(url), "a stopped share refuses connections");
    assert.deepEqual((await agent.call("GET", `/projects/${id}/headset`)).body, {});
  });

  test("what a link does not open", async () => {
    const id = await newProject();
    const [url] = await share(id);
    const origin = new URL(url).origin;
    const token = new URL(url).pathname.split("/")[1];
    const cases: [string, string, Parameters<typeof shareRequest>[1], number][] = [
      ["no token", `${origin}/`, {}, 404],
      ["a made-up token", `${origin}/${"0".repeat(32)}/`, {}, 404],
      ["the token cut short", `${origin}/${token.slice(0, 31)}/`, {}, 404],
      ["an absolute address without the cookie", `${origin}/__quillmoor/version`, {}, 404],
      ["a foreign Host", url, { host: "attacker.example" }, 421],
      [
        "another share address as Host",
        url,
        { host: new URL(url).host.replace("127.0.0.2", "127.0.0.3") },
        421,
      ],
      ["a write", url, { method: "POST", body: "{}" }, 405],
      ["the agent's API under the token", `${url}projects`, {}, 404],
      ["the agent's token as cookie", `${origin}/projects`, { cookie: `quillmoor-share=${TOKEN}` }, 404],
    ];
    for (const [name, target, options, status] of cases) {
      assert.equal((await shareRequest(target, options)).status, status, name);
    }
    await agent.call("DELETE", `/projects/${id}/headset/lan`);
  });

  test("only private-network addresses can be configured", () => {
    const cases: [string, boolean][] = [
      ["127.0.0.2", true],
      ["192.168.1.20", true],
      ["10.0.0.5", true],
      ["172.16.0.1", true],
      ["172.32.0.1", false],
      ["0.0.0.0", false],
      ["8.8.8.8", false],
      ["::", false],
      ["192.168.1.255", false],
      ["localhost", false],
    ];
    for (const [address, ok] of cases) assert.equal(isShareableAddress(address), ok, address);
    assert.throws(() => shareAddresses(["127.0.0.2", "0.0.0.0"]), /0\.0\.0\.0/);
    assert.throws(() => shareAddresses([]), /no network address/);
  });
});

describe("talking in the headset", () => {
  test("a talk needs voice credentials and a share; it has its own token and carries texts both ways", async () => {
    const id = await newProject();
    const start = (body: unknown) => agent.call("POST", `/projects/${id}/voice/headset`, body);
    assert.equal((await start({ language: "en" })).status, 400);
    assert.equal((await start({ key: "k" })).status, 409);
    const [shareUrl] = await share(id);
    const talk = await start({ key: "k", language: "en", voice: "v" });
    assert.equal(talk.status, 200);
    const { id: session, url } = talk.body;
    assert.notEqual(new URL(url).pathname, new URL(shareUrl).pathname);
    const page = await shareRequest(url);
    assert.equal(page.status, 200);
    assert.ok(page.body.includes(new URL(shareUrl).pathname), "the talk page shows the preview");
    // The preview's link and cookie do not reach the talk: the read-only preview refuses the write.
    const previewCookie = `quillmoor-share=${new URL(shareUrl).pathname.split("/")[1]}`;
    assert.equal(
      (
        await shareRequest(`${new URL(url).origin}/heard`, {
          method: "POST",
          cookie: previewCookie,
          body: '{"text":"x"}',
        })
      ).status,
      405,
    );

    for (const text of ["make the cube red", "and bigger"])
      assert.equal(
        (await shareRequest(`${url}heard`, { method: "POST", body: JSON.stringify({ text }) })).status,
        204,
      );
    const exchange = await agent.call("PUT", `/projects/${id}/voice/headset/${session}`, { say: ["Done."] });
    assert.deepEqual(exchange.body, { heard: ["make the cube red", "and bigger"] });
    assert.deepEqual((await agent.call("PUT", `/projects/${id}/voice/headset/${session}`, {})).body, {
      heard: [],
    });
    assert.deepEqual(JSON.parse((await shareRequest(`${url}said?after=0`)).body), {
      said: ["Done."],
      next: 1,
    });

    assert.equal((await agent.call("DELETE", `/projects/${id}/voice/headset/${session}`)).status, 204);
    assert.equal((await shareRequest(url)).status, 404);
    assert.equal((await agent.call("PUT", `/projects/${id}/voice/headset/${session}`, {})).status, 404);
    await agent.call("DELETE", `/projects/${id}/headset/lan`);
  });

  test("an idle talk ends by itself, and stopping the share ends its talks", async () => {
    // An agent of its own whose talks go idle quickly: the file's agent keeps the usual wait, which
    // a busy machine cannot pass between the steps of a talk.
    const quick = await testAgent({ talkIdleMs: 400 });
    try {
      const id = await newProject(quick);
      await share(id, quick);
      const idle = (await quick.call("POST", `/projects/${id}/voice/headset`, { key: "k" })).body;
      const status = await waitFor(async () => {
        const answer = (await shareRequest(idle.url)).status;
        return answer === 200 ? undefined : answer;
      }, 60_000);
      assert.equal(status, 404);
      assert.equal((await quick.call("PUT", `/projects/${id}/voice/headset/${idle.id}`, {})).status, 404);

      const open = (await quick.call("POST", `/projects/${id}/voice/headset`, { key: "k" })).body;
      await quick.call("DELETE", `/projects/${id}/headset/lan`);
      assert.equal((await quick.call("PUT", `/projects/${id}/voice/headset/${open.id}`, {})).status, 404);
    } finally {
      await quick.close();
    }
  });
});

describe("USB headsets", () => {
  test("the headsets adb lists, with the state of each; phones are not headsets", async () => {
    const answer = await agent.call("GET", "/headset/devices");
    assert.deepEqual(answer.body, {
      adb: true,
      devices: [
        { serial: "QUEST0001", model: "Quest 3", state: "device" },
        { serial: "PICO0002", state: "unauthorized" },
      ],
    });
  });

  test("Open maps the headset's localhost back to the preview and opens it there", async () => {
    const id = await newProject();
    opened.length = 0;
    const answer = await agent.call("POST", `/projects/${id}/headset/usb`, { serial: "QUEST0001" });
    assert.equal(answer.status, 200);
    const url: string = answer.body.url;
    assert.match(url, /^http:\/\/localhost:\d+\/$/);
    const headset = devices.devices[0];
    assert.deepEqual(headset.opened, [url]);
    assert.deepEqual(opened, [url]);
    const port = Number(new URL(url).port);
    assert.equal(headset.reverse.get(port), port);
    const page = await fetch(url);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /xr-dev\.js/);
    await agent.call("DELETE", `/projects/${id}/headset/usb`);
    assert.equal(headset.reverse.size, 0);
  });

  test("a headset that has not allowed debugging, or is gone, is not opened", async () => {
    const id = await newProject();
    const cases: [string, number][] = [
      ["PICO0002", 409],
      ["NOPE", 404],
    ];
    for (const [serial, status] of cases)
      assert.equal(
        (await agent.call("POST", `/projects/${id}/headset/usb`, { serial })).status,
        status,
        serial,
      );
  });

  test("without an adb server answering, the platform tools count as missing and adb never runs", async () => {
    const lonely = await testAgent();
    try {
      assert.deepEqual((await lonely.call("GET", "/headset/devices")).body, { adb: false, devices: [] });
    } finally {
      await lonely.close();
    }
  });
});

describe("the adb protocol pieces", () => {
  test("device rows and opened addresses are read", () => {
    assert.deepEqual(
      parseDeviceList(
        "List of devices attached\nQ1                     device product:Quest_3 model:Quest_3 device:Quest_3 transport_id:1\nP2\tunauthorized transport_id:2\n\n",
      ),
      [
        { serial: "Q1", model: "Quest 3", state: "device" },
        { serial: "P2", state: "unauthorized" },
      ],
    );
    const cases: [string, string | undefined][] = [
      ["am start -a android.intent.action.VIEW -d 'http://localhost:1/x?a=1'", "http://localhost:1/x?a=1"],
      ['am start -d "http://localhost:2/"', "http://localhost:2/"],
      ["am start -n app/.Main -d http://localhost:3/", "http://localhost:3/"],
      ["am start -n app/.Main", undefined],
    ];
    for (const [command, address] of cases) assert.equal(startedAddress(command), address, command);
  });
});
