import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { expectRequest, json, stubFetch } from "../support/fakeFetch";
import { api, apiHooks, setAgentConnection } from "../../src/agent";
import { readCheckHeader, unreadablePreviewMessage } from "../../src/agent/preview";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "t".repeat(64) });
});

const heard: string[] = [];
apiHooks.onSuccess = (method, path) => heard.push(`${method} ${path}`);
afterEach(() => {
  heard.length = 0;
});

type Call = () => Promise<unknown>;

describe("preview, device and build requests", () => {
  it.each<[string, Call, string, unknown]>([
    ["start signed out", () => api.projects.startPreview("p1", null), "POST /projects/p1/preview", {}],
    ["start without a token", () => api.projects.startPreview("p1"), "POST /projects/p1/preview", {}],
    [
      "start signed in",
      () => api.projects.startPreview("p 1", "tok"),
      "POST /projects/p%201/preview",
      { accessToken: "tok" },
    ],
    ["stop", () => api.projects.stopPreview("p1"), "DELETE /projects/p1/preview", undefined],
    ["open the editor", () => api.projects.openEditor("p1"), "POST /projects/p1/open-editor", undefined],
    ["toolchains", () => api.toolchains(), "GET /toolchains", undefined],
    ["install C++", () => api.installUnrealCpp(), "POST /toolchains/unreal-cpp/install", undefined],
    ["build and install", () => api.projects.build("p1", true), "POST /projects/p1/build", { install: true }],
    ["build status", () => api.projects.buildStatus("p1"), "GET /projects/p1/build", undefined],
    ["phone", () => api.projects.phone("p1"), "GET /projects/p1/phone", undefined],
    [
      "run on a phone",
      () => api.projects.runOnPhone("p1", "ph", "team"),
      "POST /projects/p1/phone",
      { phone: "ph", team: "team" },
    ],
    [
      "run on a phone without a team",
      () => api.projects.runOnPhone("p1", "ph"),
      "POST /projects/p1/phone",
      { phone: "ph" },
    ],
    ["stop the phone", () => api.projects.stopPhone("p1"), "DELETE /projects/p1/phone", undefined],
    ["headset", () => api.projects.headset("p1"), "GET /projects/p1/headset", undefined],
    ["share on the network", () => api.projects.shareLan("p1"), "POST /projects/p1/headset/lan", undefined],
    ["stop sharing", () => api.projects.stopLan("p1"), "DELETE /projects/p1/headset/lan", undefined],
    [
      "open over USB",
      () => api.projects.openUsb("p1", "S1"),
      "POST /projects/p1/headset/usb",
      { serial: "S1" },
    ],
    ["close USB", () => api.projects.stopUsb("p1"), "DELETE /projects/p1/headset/usb", undefined],
    ["headset devices", () => api.headsetDevices(), "GET /headset/devices", undefined],
    ["captures", () => api.captures.list("p1"), "GET /projects/p1/captures", undefined],
    [
      "save a capture",
      () => api.captures.save("p1", "data:image/jpeg;base64,AA"),
      "POST /projects/p1/captures",
      { jpeg: "data:image/jpeg;base64,AA" },
    ],
    [
      "remove a capture",
      () => api.captures.remove("p1", "a b.jpg"),
      "DELETE /projects/p1/captures/a%20b.jpg",
      undefined,
    ],
    [
      "set the cover",
      () => api.captures.setCover("p1", "data:image/png;base64,AA"),
      "POST /projects/p1/cover",
      { png: "data:image/png;base64,AA" },
    ],
    ["update the tools", () => api.captures.updateTools("p1"), "POST /projects/p1/preview-tools", undefined],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({ url: "http://127.0.0.1:5000/" }));
    await call();
    expectRequest(calls, request, body);
  });

  it("answers the preview's address, and fails in words when the answer has none", async () => {
    stubFetch(() => json({ url: "http://127.0.0.1:5000/" }));
    await expect(api.projects.startPreview("p1")).resolves.toEqual({ url: "http://127.0.0.1:5000/" });
    stubFetch(() => json({ url: 5 }));
    await expect(api.projects.startPreview("p1")).rejects.toThrow(unreadablePreviewMessage);
  });
});

describe("engine captures", () => {
  it.each<[string, Record<string, string>, string]>([
    ["no check header", {}, ""],
    ["an escaped check", { "x-quillmoor-check": "looks%20good%20%E2%9C%93" }, "looks good ✓"],
    ["a malformed escape stays as it came", { "x-quillmoor-check": "100%" }, "100%"],
  ])("%s", async (_case, headers, check) => {
    const calls = stubFetch(
      () => new Response(new Uint8Array([1, 2]), { headers: { "content-type": "image/png", ...headers } }),
    );
    const answer = await api.projects.capture("p1");
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].headers.get("authorization")).toBe(`Bearer ${"t".repeat(64)}`);
    expect(answer.check).toBe(check);
    expect(answer.image.size).toBe(2);
  });

  it.each<[string, Response, string]>([
    ["the answer's error", json({ error: "no engine running" }, { status: 409 }), "no engine running"],
    ["the status without an error text", json({ code: "x" }, { status: 500 }), "500"],
    [
      "the status text of a body that is not JSON",
      new Response("<html>", { status: 502, statusText: "Bad Gateway" }),
      "Bad Gateway",
    ],
  ])("fails with %s", async (_case, response, message) => {
    stubFetch(() => response);
    await expect(api.projects.capture("p1")).rejects.toThrow(message);
  });

  it("reads the check header leniently", () => {
    expect(readCheckHeader(null)).toBe("");
    expect(readCheckHeader("%E0%A4%A")).toBe("%E0%A4%A");
  });
});

describe("the success hook", () => {
  it("hears calls with a method, not the capture, image and cover downloads", async () => {
    stubFetch(() => new Response(new Uint8Array([1]), { headers: { "content-type": "image/jpeg" } }));
    await api.captures.image("p1", "shot.jpg");
    await api.captures.cover("p1");
    await api.projects.capture("p1");
    expect(heard).toEqual([]);
    stubFetch(() => new Response(null, { status: 204 }));
    await api.captures.updateTools("p1");
    expect(heard).toEqual(["POST /projects/p1/preview-tools"]);
  });
});
