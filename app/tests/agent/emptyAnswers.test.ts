// The agent answers 204 when it has nothing to say. Each reader then answers the empty state its
// screen shows (nothing shared, no device, an empty list), never nothing at all: the shared query
// cache refuses undefined as data, and the screens read members of what they get.
import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection } from "../../src/agent";
import { usbMessage } from "../../src/preview/headset/shareTexts";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "t".repeat(64) });
});

const empty = () => new Response(null, { status: 204 });

describe("an empty answer (204) to a read", () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ["the headset share state: not shared", () => api.projects.headset("p1"), {}],
    ["the phone run: idle", () => api.projects.phone("p1"), { state: "idle" }],
    ["the headset build: idle", () => api.projects.buildStatus("p1"), { state: "idle" }],
    ["the USB headsets: none found", () => api.headsetDevices(), { adb: true, devices: [] }],
    ["the captures: none", () => api.captures.list("p1"), { captures: [] }],
    ["the engines: none", () => api.engines(), []],
    [
      "the Claude subscription: not signed in",
      () => api.claudeSubscriptionStatus(),
      { loggedIn: false, subscription: false },
    ],
    ["a provider's models: none", () => api.models("openai"), []],
    ["the hosted agent: not available", () => api.hostedAgent(), { available: false, models: [] }],
    ["the ChatGPT sign-in: signed out", () => api.auth.status("openai-codex"), { loggedIn: false }],
    ["the account sign-in: still waiting", () => api.signin.result(), { status: "waiting" }],
    ["the GitHub sign-in: still pending", () => api.github.poll("s1"), { status: "pending" }],
    ["the USD runtime: not available", () => api.usd.status(), { available: false }],
    ["a USD scene's files: none", () => api.usd.files("p1", "a.usda"), { files: [], animated: false }],
    ["a USD read: nothing in it", () => api.usd.read("p1", "a.usda"), { revision: "", result: {} }],
    [
      "a model's facts: no rig, no clips",
      () => api.assets.modelInfo("p1", "a.glb"),
      { skins: 0, joints: 0, morphTargets: 0, animations: [] },
    ],
    ["a designer element: none", () => api.ui.element("p1", "src/App.jsx:1:1-2:2", "Button"), null],
    ["the UI kit's theme: no entries", () => api.ui.theme("p1"), { theme: [] }],
    [
      "a UI export: no files",
      () => api.ui.export("p1", "src/App.jsx:1:1-2:2", "Button", "unity"),
      {
        files: [],
        notes: [],
      },
    ],
  ])("%s", async (_name, read, shown) => {
    stubFetch(empty);
    await expect(read()).resolves.toEqual(shown);
    // A JSON null says the same.
    stubFetch(() => json(null));
    await expect(read()).resolves.toEqual(shown);
  });

  it("an answer with content is passed on as it came", async () => {
    stubFetch(() => json({ lan: { urls: ["https://192.0.2.1:8443/"] } }));
    await expect(api.projects.headset("p1")).resolves.toEqual({ lan: { urls: ["https://192.0.2.1:8443/"] } });
  });

  it("the USB panel says no headset is connected, not that adb is missing or still sought", async () => {
    stubFetch(empty);
    const message = usbMessage(await api.headsetDevices());
    expect(message).not.toBe("Looking for adb…");
    expect(message).toBe(usbMessage({ adb: true, devices: [] }));
  });
});
