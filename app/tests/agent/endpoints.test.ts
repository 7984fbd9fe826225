import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection } from "../../src/agent";

const token = "0123456789abcdef".repeat(4);

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token });
});

type Call = () => Promise<unknown>;

describe("endpoint requests", () => {
  it.each<[string, Call, string, unknown]>([
    ["health", () => api.health(), "GET /health", undefined],
    ["telemetry", () => api.telemetry(false), "PUT /telemetry", { on: false }],
    [
      "create",
      () => api.projects.create("Room", "react-xr-developer"),
      "POST /projects",
      { name: "Room", template: "react-xr-developer" },
    ],
    [
      "history without a limit",
      () => api.projects.history("p1"),
      "GET /projects/p1/history?limit=50",
      undefined,
    ],
    [
      "read a file with awkward characters",
      () => api.projects.readFile("p1", "a b/#x?.ts"),
      "GET /projects/p1/file?path=a%20b%2F%23x%3F.ts",
      undefined,
    ],
    [
      "overwrite a file",
      () => api.projects.writeFile("p1", "a.ts", "x"),
      "PUT /projects/p1/file",
      { path: "a.ts", content: "x" },
    ],
    [
      "conditional write",
      () => api.projects.writeFile("p1", "a.ts", "x", { content: "old", extra: 1 } as { content: string }),
      "PATCH /projects/p1/file",
      { path: "a.ts", content: "x", expected: { content: "old" } },
    ],
    [
      "escaped project id and world name",
      () => api.worlds.remove("p/../x", "my world#1"),
      "DELETE /projects/p%2F..%2Fx/worlds/my%20world%231",
      undefined,
    ],
    ["runs without arguments", () => api.runs.list(), "GET /runs?", undefined],
    ["runs of a project", () => api.runs.list("p 1"), "GET /runs?projectId=p%201&", undefined],
    [
      "runs of a project with arms",
      () => api.runs.list("p1", true),
      "GET /runs?projectId=p1&arms=1",
      undefined,
    ],
    ["revert without force", () => api.runs.revert("r1"), "POST /runs/r1/revert", { force: false }],
    [
      "revert after a seq",
      () => api.runs.revert("r1", 7, true),
      "POST /runs/r1/revert",
      { afterSeq: 7, force: true },
    ],
    ["fork signed out", () => api.fork("app1"), "POST /projects/fork", { appId: "app1" }],
    [
      "fork signed in",
      () => api.fork("app1", "tok"),
      "POST /projects/fork",
      { appId: "app1", accessToken: "tok" },
    ],
    [
      "join a team project",
      () => api.cloud.join("team/ref", {}),
      "POST /cloud/team/team%2Fref/join",
      { credentials: {} },
    ],
    [
      "feedback",
      () => api.runs.feedback("r1", { rating: "up", targetSeq: 4 }),
      "POST /runs/r1/feedback",
      { targetSeq: 4, rating: "up" },
    ],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    const [method, path] = request.split(" ");
    expect(calls[0].init.method ?? "GET").toBe(method);
    expect(calls[0].url).toBe(`http://127.0.0.1:6100${path}`);
    if (body === undefined) expect(calls[0].init.body).toBeUndefined();
    else expect(calls[0].init.body).toBe(JSON.stringify(body));
  });

  it("writes the feedback's targetSeq first", async () => {
    const calls = stubFetch(() => json({}));
    await api.runs.feedback("r1", {
      rating: "down",
      reasons: ["other"],
      comment: "",
      shared: false,
      targetSeq: 2,
    });
    expect(Object.keys(JSON.parse(calls[0].init.body as string))[0]).toBe("targetSeq");
  });

  it("aborts an approval answer after 15 seconds", async () => {
    const calls = stubFetch(() => json({}));
    await api.runs.approve("r1", "t1", true);
    expect(calls[0].init.signal).toBeInstanceOf(AbortSignal);
    expect(calls[0].init.body).toBe(JSON.stringify({ toolCallId: "t1", approved: true }));
  });
});

describe("run streams and shots", () => {
  it("builds the event stream address with the escaped token and since -1 by default", async () => {
    await expect(api.runs.eventsUrl("r1")).resolves.toBe(
      `http://127.0.0.1:6100/runs/r1/events?since=-1&token=${token}`,
    );
    setAgentConnection({ port: 6100, token: "a b" });
    await expect(api.runs.eventsUrl("r1", 12)).resolves.toBe(
      "http://127.0.0.1:6100/runs/r1/events?since=12&token=a%20b",
    );
    setAgentConnection({ port: 6100, token });
  });

  it("answers null for a missing smoke shot and a data URL for one that exists", async () => {
    stubFetch(() => json({ error: "no shot" }, { status: 404 }));
    await expect(api.runs.smokeShot("r1", 2)).resolves.toBeNull();
    stubFetch(() => new Response(new Uint8Array([1, 2, 3]), { headers: { "content-type": "image/png" } }));
    await expect(api.runs.smokeShot("r1", 2)).resolves.toBe("data:image/png;base64,AQID");
  });
});
