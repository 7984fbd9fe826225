import { beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { blobText, expectRequest, json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection } from "../../src/agent";
import { approvalTimeoutMessage } from "../../src/agent/runs";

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
      // The empty answer holds no text, so the read fails; the request is what is checked here.
      () => api.projects.readFile("p1", "a b/#x?.ts").catch(() => undefined),
      "GET /projects/p1/file?path=a%20b%2F%23x%3F.ts",
      undefined,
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
    ["a provider's models", () => api.models("openai"), "GET /models/openai?", undefined],
    [
      "a node's models read afresh",
      () => api.models("routstr", true, "https://node.example/v1"),
      "GET /models/routstr?refresh=1&node=https%3A%2F%2Fnode.example%2Fv1",
      undefined,
    ],
    ["engines read afresh", () => api.engines(true), "GET /engines?refresh=1", undefined],
    ["usage of every project", () => api.usage(), "GET /usage", undefined],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    expectRequest(calls, request, body);
  });

  it.each<[string, Call, string, unknown]>([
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
      "conditional write of a large file",
      () => api.projects.writeFile("p1", "a.ts", `"ü"\n`.repeat(40_000), { content: "🙂\n".repeat(40_000) }),
      "PATCH /projects/p1/file",
      { path: "a.ts", content: `"ü"\n`.repeat(40_000), expected: { content: "🙂\n".repeat(40_000) } },
    ],
  ])("%s: the JSON body goes as a blob", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    const [method, path] = request.split(" ");
    expect(calls[0].init.method).toBe(method);
    expect(calls[0].url).toBe(`http://127.0.0.1:6100${path}`);
    expect(calls[0].headers.get("content-type")).toBe("application/json");
    expect(calls[0].init.body).toBeInstanceOf(Blob);
    expect(await blobText(calls[0].init.body as Blob)).toBe(JSON.stringify(body));
  });

  it("saves a film as its raw bytes with their own type, its facts only in the query", async () => {
    const calls = stubFetch(() => json({ path: "films/a.mp4" }));
    const video = new Blob(["frames"], { type: "video/mp4" });
    const metadata = { title: "A & B", projection: "flat", stereo: "mono" } as const;
    await api.films.save("p1", video, metadata);
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].url).toBe(
      `http://127.0.0.1:6100/projects/p1/films?metadata=${encodeURIComponent(JSON.stringify(metadata))}`,
    );
    expect(calls[0].headers.get("content-type")).toBe("video/mp4");
    expect(calls[0].init.body).toBe(video);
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

  it("gives up on an approval answer at exactly 15 seconds and says so in words", async () => {
    vi.useFakeTimers();
    try {
      // Like the browser's fetch: the request fails when its signal aborts.
      stubFetch(
        ({ init }) =>
          new Promise((_resolve, reject) =>
            init.signal!.addEventListener("abort", () =>
              reject(new DOMException("signal timed out", "TimeoutError")),
            ),
          ),
      );
      const answer = api.runs.approve("r1", "t1", true);
      const failure = answer.catch((error: unknown) => error);
      await vi.advanceTimersByTimeAsync(14_999);
      let settled = false;
      void failure.then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(0);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe(true);
      expect(await failure).toEqual(new Error(approvalTimeoutMessage));
      expect(approvalTimeoutMessage).toBe("The agent did not take the answer in time. Try again.");
    } finally {
      vi.useRealTimers();
    }
  });

  it("passes on an approval failure that is not the limit", async () => {
    stubFetch(() => json({ error: "no pending approval for toolCallId" }, { status: 409 }));
    await expect(api.runs.approve("r1", "t1", true)).rejects.toThrow("no pending approval for toolCallId");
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

  it.each([
    ["image/png", "data:image/png;base64,AQID"],
    ["IMAGE/JPEG; charset=binary", "data:image/jpeg;base64,AQID"],
    ["image/webp", "data:image/webp;base64,AQID"],
    ["image/gif", "data:image/gif;base64,AQID"],
    ["text/html", null],
    ["image/svg+xml", null],
    ["", null],
  ])("draws a smoke shot of type %j only when it is a picture", async (type, expected) => {
    stubFetch(() => new Response(new Uint8Array([1, 2, 3]), { headers: { "content-type": type } }));
    await expect(api.runs.smokeShot("r1", 2)).resolves.toBe(expected);
  });
});

describe("reading what the agent answers", () => {
  it("opens a stored run with bad events, keeping every event it can place", async () => {
    stubFetch(() =>
      json({
        id: "r1",
        state: "completed",
        events: [
          { runId: "r1", seq: 0, ts: 0, event: { type: "memory_recalled" } },
          { runId: "r1", seq: 1, ts: 1, event: { type: "text", text: { nested: true } } },
          { runId: "r1", ts: 2, event: { type: "text", text: "no seq" } },
          { runId: "r1", seq: 3, ts: 3, event: { type: "unknown_kind" } },
          "not an envelope",
          { runId: "r1", seq: 4, ts: 4, event: { type: "reverted", files: { a: 1 } } },
        ],
      }),
    );
    const run = await api.runs.get("r1");
    expect(run.events.map((e) => [e.seq, e.event])).toEqual([
      [0, { type: "memory_recalled", items: [] }],
      [1, { type: "text" }],
      [4, { type: "reverted", files: [] }],
    ]);
  });

  it.each([
    ["an object", { runs: [] }, []],
    [
      "a malformed entry among the runs",
      [
        { id: "a", prompt: 3, createdAt: "x", state: {} },
        { prompt: "no id" },
        { id: "b", prompt: "p", createdAt: 2, state: "completed" },
      ],
      [
        { id: "a", prompt: "", createdAt: 0, state: "" },
        { id: "b", prompt: "p", createdAt: 2, state: "completed" },
      ],
    ],
  ])("reads a run list that is %s", async (_case, answer, expected) => {
    stubFetch(() => json(answer));
    await expect(api.runs.list("p1")).resolves.toEqual(expected);
  });

  it("reads a usage report whose total and runs are of the wrong type", async () => {
    stubFetch(() => json({ total: 5, runs: { a: 1 }, cacheHitRate: 0.5, byModel: [1] }));
    await expect(api.usage("p1")).resolves.toEqual({
      total: { costUsd: 0, input: 0, output: 0 },
      cacheHitRate: 0.5,
      byModel: [],
      runs: [],
    });
    stubFetch(() =>
      json({
        total: { costUsd: "1", input: 3 },
        cacheHitRate: "x",
        byModel: { toString: { input: 2, cacheHitRate: null }, odd: 4 },
        runs: [null, { model: 3, createdAt: {}, usage: { costUsd: 0.5, input: "9" } }],
        crypto: [
          { at: "t", amount: "0.1", usd: "2" },
          { at: 1, amount: 2 },
        ],
      }),
    );
    await expect(api.usage("p1")).resolves.toEqual({
      total: { costUsd: 0, input: 3, output: 0 },
      cacheHitRate: null,
      byModel: [{ model: "toString", input: 2, output: 0, cacheHitRate: null, costUsd: 0 }],
      runs: [
        {
          runId: "",
          engine: "",
          model: "",
          createdAt: 0,
          usage: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, costUsd: 0.5 },
        },
      ],
      crypto: [{ at: "t", kind: "", provider: "", where: "", asset: "", amount: "0.1", usd: null }],
    });
  });

  it("reads an undo answer whose lists are not lists as empty", async () => {
    stubFetch(() => json({ restored: "a.js", deleted: { x: 1 }, conflicts: ["b.js", 4] }));
    await expect(api.runs.revert("r1")).resolves.toEqual({
      restored: [],
      deleted: [],
      unknown: [],
      conflicts: ["b.js"],
    });
  });

  it("lists the projects it can read and leaves out those it cannot reach", async () => {
    stubFetch(() =>
      json([
        { id: "room", name: "Room", template: "react-xr-developer", install: "done" },
        { name: "no id" },
        null,
        { id: "odd", name: { first: "x" }, template: 3, install: "toString", installError: [], cloud: "yes" },
      ]),
    );
    const projects = await api.projects.list();
    expect(projects).toEqual([
      { id: "room", name: "Room", template: "react-xr-developer", install: "done" },
      { id: "odd", name: "", template: "" },
    ]);
  });
});

describe("raw asset downloads", () => {
  it("asks for the escaped path and returns the bytes typed by the answer", async () => {
    const calls = stubFetch(
      () => new Response(new Uint8Array([1, 2]), { headers: { "content-type": "model/stl" } }),
    );
    const blob = await api.assets.raw("p1", "models/a b#.stl");
    expect(calls[0].url).toBe("http://127.0.0.1:6100/projects/p1/raw?path=models%2Fa%20b%23.stl");
    expect(blob.type).toBe("model/stl");
    expect(blob.size).toBe(2);
  });

  it("asks for the escaped path and returns the bytes in a buffer of their own", async () => {
    const calls = stubFetch(
      () => new Response(new Uint8Array([1, 2]), { headers: { "content-length": "2" } }),
    );
    const bytes = await api.assets.rawBytes("p1", "models/a b#.glb", undefined, 2);
    expect(calls[0].url).toBe("http://127.0.0.1:6100/projects/p1/raw?path=models%2Fa%20b%23.glb");
    expect(bytes).toEqual(new Uint8Array([1, 2]));
  });

  it.each([
    [10, 10, true],
    [11, 10, false],
  ])("a %i-byte file within a budget of %i bytes passes: %s", async (size, budget, passes) => {
    stubFetch(() => new Response(new Uint8Array(size)));
    const download = api.assets.raw("p1", "a.bin", undefined, budget);
    if (passes) await expect(download).resolves.toHaveProperty("size", size);
    else await expect(download).rejects.toThrow("This model exceeds the preview memory budget.");
  });
});
