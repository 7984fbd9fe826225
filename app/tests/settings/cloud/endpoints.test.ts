import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { expectRequest, json, stubFetch } from "../../support/fakeFetch";
import { api, setAgentConnection } from "../../../src/agent";

const credentials = { url: "https://agent.example:4747", token: "t" };

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0123456789abcdef".repeat(4) });
});

describe("cloud requests", () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ["info", () => api.cloud.info("p/1"), "GET /projects/p%2F1/cloud", undefined],
    ["status", () => api.cloud.status("p1", credentials), "POST /projects/p1/cloud/status", { credentials }],
    [
      "move up without options",
      () => api.cloud.moveUp("p1", "server", credentials),
      "POST /projects/p1/cloud",
      { provider: "server", credentials },
    ],
    [
      "move up shared",
      () => api.cloud.moveUp("p1", "quillmoor", {}, { share: true }),
      "POST /projects/p1/cloud",
      { provider: "quillmoor", credentials: {}, share: true },
    ],
    ["update", () => api.cloud.update("p1", credentials), "POST /projects/p1/cloud/update", { credentials }],
    [
      "share",
      () => api.cloud.share("p1", credentials, false),
      "POST /projects/p1/cloud/share",
      { credentials, share: false },
    ],
    ["back", () => api.cloud.back("p1", credentials), "POST /projects/p1/cloud/return", { credentials }],
    ["pause", () => api.cloud.pause("p1", credentials), "POST /projects/p1/cloud/pause", { credentials }],
    ["resume", () => api.cloud.resume("p1", credentials), "POST /projects/p1/cloud/resume", { credentials }],
    [
      "restore",
      () => api.cloud.restore("p1", credentials),
      "POST /projects/p1/cloud/restore",
      { credentials },
    ],
    ["team", () => api.cloud.team({}), "POST /cloud/team", { credentials: {} }],
    [
      "join with a ref to escape",
      () => api.cloud.join("a b/#c", {}),
      "POST /cloud/team/a%20b%2F%23c/join",
      {
        credentials: {},
      },
    ],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    expectRequest(calls, request, body);
  });

  it("leaves with the literal body {} as JSON", async () => {
    const calls = stubFetch(() => new Response(null, { status: 204 }));
    await api.cloud.leave("p1");
    expect(calls[0].init.body).toBe("{}");
    expect(calls[0].headers.get("content-type")).toBe("application/json");
  });

  it.each([
    ["a local project", {}, undefined],
    ["a cloud that is not a record", { cloud: "running" }, undefined],
    [
      "members of the wrong type count as absent",
      { cloud: { provider: "e2b", state: 3, step: "Copying files", shared: "yes", hostVersion: "0.20.0" } },
      { provider: "e2b", step: "Copying files", hostVersion: "0.20.0" },
    ],
  ])("reads the state of %s", async (_case, answer, cloud) => {
    stubFetch(() => json(answer));
    const read = await api.cloud.info("p1");
    expect(JSON.parse(JSON.stringify(read))).toEqual(cloud === undefined ? {} : { cloud });
  });
});
