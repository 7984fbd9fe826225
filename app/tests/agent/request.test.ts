import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";
import {
  AgentApiError,
  agentBlob,
  agentBytesWithinBudget,
  agentJson,
  apiHooks,
  previewBudgetMessage,
  setAgentConnection,
} from "../../src/agent";
import { agentLargeJson } from "../../src/agent/request";

const token = "b".repeat(64);

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 5100, token });
});
afterAll(() => removeBridge());

beforeEach(() => {
  vi.unstubAllGlobals();
  apiHooks.onSuccess = () => {};
});

describe("agentJson headers", () => {
  it.each([
    ["no caller headers", undefined, "application/json"],
    ["a content type in another case", { "Content-Type": "text/plain" }, "text/plain"],
    ["a content type in upper case", { "CONTENT-TYPE": "application/x-thing" }, "application/x-thing"],
    ["a Headers object", new Headers({ "content-type": "text/csv" }), "text/csv"],
  ])("with %s", async (_case, headers, contentType) => {
    const calls = stubFetch(() => json({}));
    await agentJson("/x", { method: "POST", body: "{}", headers });
    expect(calls[0].url).toBe("http://127.0.0.1:5100/x");
    expect(calls[0].headers.get("content-type")).toBe(contentType);
    expect(calls[0].headers.get("authorization")).toBe(`Bearer ${token}`);
    expect([...calls[0].headers.keys()].filter((name) => name === "content-type")).toHaveLength(1);
  });

  it("sends the token and JSON content type on a plain GET", async () => {
    const calls = stubFetch(() => json([]));
    await agentJson("/projects");
    expect(calls[0].init.method).toBeUndefined();
    expect(Object.fromEntries(calls[0].headers)).toEqual({
      authorization: `Bearer ${token}`,
      "content-type": "application/json",
    });
  });

  it("lets a multipart body carry its own content type", async () => {
    const calls = stubFetch(() => json({ text: "hi" }));
    const form = new FormData();
    form.append("a", "b");
    await agentJson("/voice/transcribe", { method: "POST", body: form });
    expect(calls[0].headers.has("content-type")).toBe(false);
    expect(calls[0].headers.get("authorization")).toBe(`Bearer ${token}`);
  });
});

describe("agentJson answers", () => {
  const code80 = "c".repeat(80);
  const code81 = "c".repeat(81);
  it.each([
    [
      "text error and short code",
      500,
      "",
      JSON.stringify({ error: "boom", code: "run_account_configuration" }),
      "boom",
      "run_account_configuration",
    ],
    ["code of 80 characters", 400, "", JSON.stringify({ error: "bad", code: code80 }), "bad", code80],
    ["code of 81 characters", 400, "", JSON.stringify({ error: "bad", code: code81 }), "bad", undefined],
    ["code that is not text", 400, "", JSON.stringify({ error: "bad", code: 7 }), "bad", undefined],
    ["body that is not JSON", 502, "Bad Gateway", "<html>oops</html>", "Bad Gateway", undefined],
    ["code but no error", 404, "Not Found", JSON.stringify({ code: "missing" }), "404", "missing"],
    [
      "error that is not text",
      409,
      "Conflict",
      JSON.stringify({ error: { nested: true } }),
      "409",
      undefined,
    ],
    ["JSON that is not a record", 500, "Server Error", "null", "Server Error", undefined],
  ])("an error answer with %s", async (_case, status, statusText, body, message, code) => {
    stubFetch(() => new Response(body, { status, statusText }));
    const error = await agentJson("/x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AgentApiError);
    expect(error).toMatchObject({ message, status });
    expect((error as AgentApiError).code).toBe(code);
  });

  it("gives no value for a 204 and still calls the success hook", async () => {
    stubFetch(() => new Response(null, { status: 204 }));
    const hook = vi.fn();
    apiHooks.onSuccess = hook;
    await expect(agentJson("/runs/r1/cancel", { method: "POST" })).resolves.toBeUndefined();
    expect(hook).toHaveBeenCalledWith("POST", "/runs/r1/cancel", undefined);
  });

  it("rejects a success answer that is not JSON", async () => {
    stubFetch(() => new Response("not json", { status: 200 }));
    await expect(agentJson("/x")).rejects.toThrow(SyntaxError);
  });
});

describe("agentLargeJson", () => {
  /** A body that arrives in two pieces, split at byte `at`. */
  const inTwoPieces = (text: string, at: number) => {
    const bytes = new TextEncoder().encode(text);
    return new Response(
      new ReadableStream({
        start(controller) {
          controller.enqueue(bytes.slice(0, at));
          controller.enqueue(bytes.slice(at));
          controller.close();
        },
      }),
    );
  };

  it("reads a body whose pieces split a character as the whole text", async () => {
    const answer = { model: "modèle — 模型 🙂", amount: "0.00050000", usd: null };
    const text = JSON.stringify(answer);
    const inside = new TextEncoder().encode(text.slice(0, text.indexOf("—"))).length + 1;
    stubFetch(() => inTwoPieces(text, inside));
    await expect(agentLargeJson("/usage")).resolves.toEqual(answer);
  });

  it("sends the standard headers", async () => {
    const calls = stubFetch(() => json([]));
    await agentLargeJson("/usage?projectId=p1");
    expect(calls[0].url).toBe("http://127.0.0.1:5100/usage?projectId=p1");
    expect(calls[0].headers.get("authorization")).toBe(`Bearer ${token}`);
  });

  it.each([
    ["a 204", () => new Response(null, { status: 204 }), undefined],
    ["an empty record", () => json({}), {}],
  ])("answers %s as agentJson does", async (_case, answer, expected) => {
    stubFetch(answer);
    await expect(agentLargeJson("/x")).resolves.toEqual(expected);
    await expect(agentJson("/x")).resolves.toEqual(expected);
  });

  it("rejects an error answer and one that is not JSON", async () => {
    stubFetch(() => new Response(JSON.stringify({ error: "boom" }), { status: 500 }));
    await expect(agentLargeJson("/x")).rejects.toMatchObject({ message: "boom", status: 500 });
    stubFetch(() => new Response("not json", { status: 200 }));
    await expect(agentLargeJson("/x")).rejects.toThrow(SyntaxError);
  });
});

describe("the success hook", () => {
  it.each([
    ["a POST", { method: "POST", body: JSON.stringify({ name: "a" }) }, ["POST", "/p?q=1", { name: "a" }]],
    ["a DELETE without body", { method: "DELETE" }, ["DELETE", "/p?q=1", undefined]],
    ["a lower-case put", { method: "put", body: "[1]" }, ["put", "/p?q=1", [1]]],
    ["a blob body", { method: "POST", body: new Blob(["x"]) }, ["POST", "/p?q=1", undefined]],
  ])("is called after %s", async (_case, init, expected) => {
    stubFetch(() => json({}));
    const hook = vi.fn();
    apiHooks.onSuccess = hook;
    await agentJson("/p?q=1", init as RequestInit);
    expect(hook).toHaveBeenCalledWith(...expected);
  });

  it.each([
    ["a plain GET", undefined],
    ["an explicit GET", { method: "GET" }],
  ])("is not called for %s", async (_case, init) => {
    stubFetch(() => json({}));
    const hook = vi.fn();
    apiHooks.onSuccess = hook;
    await agentJson("/p", init);
    expect(hook).not.toHaveBeenCalled();
  });

  it("is not called for an error answer", async () => {
    stubFetch(() => json({ error: "no" }, { status: 400 }));
    const hook = vi.fn();
    apiHooks.onSuccess = hook;
    await expect(agentJson("/p", { method: "POST" })).rejects.toThrow("no");
    expect(hook).not.toHaveBeenCalled();
  });

  it.each([
    ["wants it", true, { name: "a" }],
    ["does not want it", false, undefined],
  ])("gets the body only when the listener %s for that call", async (_case, wanted, expected) => {
    stubFetch(() => json({}));
    const hook = vi.fn();
    const wantsBody = vi.fn(() => wanted);
    apiHooks.onSuccess = hook;
    apiHooks.wantsBody = wantsBody;
    const parse = vi.spyOn(JSON, "parse");
    const body = JSON.stringify({ name: "a" });
    try {
      await agentJson("/p?q=1", { method: "PUT", body });
      expect(wantsBody).toHaveBeenCalledWith("PUT", "/p?q=1");
      expect(hook).toHaveBeenCalledWith("PUT", "/p?q=1", expected);
      expect(parse.mock.calls.some(([text]) => text === body)).toBe(wanted);
    } finally {
      parse.mockRestore();
      delete apiHooks.wantsBody;
    }
  });

  it("parses no body when nothing listens", async () => {
    stubFetch(() => json({}));
    apiHooks.onSuccess = null;
    const parse = vi.spyOn(JSON, "parse");
    const body = JSON.stringify({ path: "tests/xr/a.xrrec.json", content: "x".repeat(1000) });
    try {
      await agentJson("/projects/p1/file", { method: "PUT", body });
      expect(parse.mock.calls.some(([text]) => text === body)).toBe(false);
    } finally {
      parse.mockRestore();
    }
  });

  it("never fails the call, whether it throws or the body does not parse", async () => {
    stubFetch(() => json({ done: true }));
    apiHooks.onSuccess = () => {
      throw new Error("hook failed");
    };
    await expect(agentJson("/p", { method: "POST", body: "{}" })).resolves.toEqual({ done: true });
    apiHooks.onSuccess = vi.fn();
    await expect(agentJson("/p", { method: "POST", body: "{not json" })).resolves.toEqual({ done: true });
  });
});

/** A body that streams the given chunks and counts how many were pulled. */
function chunkedBody(sizes: number[]) {
  let pulled = 0;
  let cancelled = false;
  const stream = new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        if (pulled === sizes.length) return controller.close();
        // Each chunk holds its own number, so a body put together out of order shows.
        controller.enqueue(new Uint8Array(sizes[pulled]).fill(++pulled));
      },
      cancel() {
        cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  return { stream, pulled: () => pulled, cancelled: () => cancelled };
}

const budgetCases: [string, number[], string | null, number, boolean][] = [
  // [case, chunk sizes, content-length, budget, passes]
  ["declared length over the budget", [10, 10], "20", 19, false],
  ["no length, stream over the budget", [10, 10], null, 19, false],
  ["no length, exactly the budget", [10, 10], null, 20, true],
  ["declared length of exactly the budget", [10, 10], "20", 20, true],
  ["a length that is not a number, stream under", [5], "lots", 10, true],
  ["a length that is not a number, stream over", [8, 8], "lots", 10, false],
  ["a length that understates the stream", [8, 8], "4", 10, false],
  ["a length that understates the stream, within the budget", [8, 8], "4", 40, true],
  ["a length that overstates the stream", [6, 4], "30", 40, true],
  ["a length of zero and a body", [6], "0", 10, true],
  ["no length, many chunks", [3, 5, 7, 11, 13], null, 100, true],
  ["no length, many chunks reaching the budget exactly", [3, 5, 7, 11, 13], null, 39, true],
  ["an empty body", [], "0", 0, true],
];

/** The bytes `chunkedBody` streams for these chunk sizes. */
const chunkBytes = (sizes: number[]) =>
  Uint8Array.from(sizes.flatMap((size, index) => new Array<number>(size).fill(index + 1)));

const modelType = "model/gltf-binary";

/** The two budgeted downloads, each answering the bytes it read after checking what is its own. */
const budgetedDownloads: [string, (path: string, budget: number) => Promise<Uint8Array>][] = [
  [
    "agentBlob",
    async (path, budget) => {
      const blob = await agentBlob(path, undefined, budget);
      expect(blob.type).toBe(modelType);
      // The test page's blobs are read the old way.
      const reader = new FileReader();
      const read = new Promise<ArrayBuffer>(
        (resolve) => (reader.onload = () => resolve(reader.result as ArrayBuffer)),
      );
      reader.readAsArrayBuffer(blob);
      return new Uint8Array(await read);
    },
  ],
  [
    "agentBytesWithinBudget",
    async (path, budget) => {
      const bytes = await agentBytesWithinBudget(path, undefined, budget);
      // The bytes fill their buffer: the model loader takes such a buffer without a copy.
      expect(bytes.byteOffset).toBe(0);
      expect(bytes.buffer.byteLength).toBe(bytes.byteLength);
      return bytes;
    },
  ],
];

describe.each(budgetedDownloads)("%s within a budget", (_name, download) => {
  it.each(budgetCases)("%s", async (_case, sizes, length, budget, passes) => {
    const body = chunkedBody(sizes);
    const headers: Record<string, string> = { "content-type": modelType };
    if (length !== null) headers["content-length"] = length;
    stubFetch(() => new Response(body.stream, { headers }));
    const result = download("/file", budget);
    if (passes) {
      expect(await result).toEqual(chunkBytes(sizes));
    } else {
      await expect(result).rejects.toThrow(previewBudgetMessage);
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(body.cancelled()).toBe(true);
    }
  });

  it("fails on the declared length before any chunk is read", async () => {
    const body = chunkedBody([100]);
    stubFetch(() => new Response(body.stream, { headers: { "content-length": "100" } }));
    await expect(download("/big", 99)).rejects.toThrow(previewBudgetMessage);
    expect(body.pulled()).toBe(0);
  });

  it("stops reading as soon as the total passes the budget", async () => {
    const body = chunkedBody([10, 10, 10, 10]);
    stubFetch(() => new Response(body.stream, { headers: { "content-type": modelType } }));
    await expect(download("/big", 15)).rejects.toThrow(previewBudgetMessage);
    expect(body.pulled()).toBeLessThanOrEqual(3);
  });

  it("reports the agent's error for a failed download", async () => {
    stubFetch(() => new Response(JSON.stringify({ error: "No such file." }), { status: 404 }));
    await expect(download("/gone", 10)).rejects.toThrow("No such file.");
  });
});

describe("agentBlob without a budget", () => {
  it("returns the whole body", async () => {
    stubFetch(() => new Response(new Uint8Array(1000), { headers: { "content-length": "1000" } }));
    expect((await agentBlob("/file")).size).toBe(1000);
  });
});

describe("agentBlob requests and errors", () => {
  it("sends only the standard headers and its own signal, and reports the answer's headers first", async () => {
    const calls = stubFetch(() => new Response("abc", { headers: { "x-quillmoor-usd-report": "r" } }));
    const controller = new AbortController();
    const seen: string[] = [];
    const init = {
      method: "POST",
      body: "{}",
      headers: { authorization: "x" },
      signal: new AbortController().signal,
    };
    await agentBlob("/usd", controller.signal, undefined, init, (headers) =>
      seen.push(headers.get("x-quillmoor-usd-report") ?? ""),
    );
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].init.signal).toBe(controller.signal);
    expect(calls[0].headers.get("authorization")).toBe(`Bearer ${token}`);
    expect(seen).toEqual(["r"]);
  });

  it.each([
    ["a text error", 500, "", JSON.stringify({ error: "cannot read" }), "cannot read"],
    ["no error member", 404, "Not Found", "{}", "404"],
    ["a body that is not JSON", 503, "Unavailable", "down", "Unavailable"],
  ])("raises a plain error for %s", async (_case, status, statusText, body, message) => {
    stubFetch(() => new Response(body, { status, statusText }));
    const error = await agentBlob("/f").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(AgentApiError);
    expect((error as Error).message).toBe(message);
  });
});
