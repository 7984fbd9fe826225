// Records fetch calls and answers them from a queue of responses.
import { expect, vi } from "vitest";

export interface FetchCall {
  url: string;
  init: RequestInit;
  headers: Headers;
}

export function stubFetch(respond: (call: FetchCall) => Response | Promise<Response>) {
  const calls: FetchCall[] = [];
  const fetch = vi.fn(async (url: string, init: RequestInit = {}) => {
    const call = { url, init, headers: new Headers(init.headers) };
    calls.push(call);
    return respond(call);
  });
  vi.stubGlobal("fetch", fetch);
  return calls;
}

export function json(body: unknown, init: ResponseInit = {}): Response {
  return new Response(JSON.stringify(body), {
    ...init,
    headers: { "content-type": "application/json", ...(init.headers as Record<string, string>) },
  });
}

/** The test page's blobs are read the old way. */
export function blobText(blob: Blob): Promise<string> {
  const reader = new FileReader();
  const read = new Promise<string>((resolve) => (reader.onload = () => resolve(reader.result as string)));
  reader.readAsText(blob);
  return read;
}

/** The one request a call made: "METHOD /path" on the test agent's port, and its JSON body (or none). */
export function expectRequest(calls: FetchCall[], request: string, body: unknown, port = 6100): void {
  const [method, path] = request.split(" ");
  expect(calls[0].init.method ?? "GET").toBe(method);
  expect(calls[0].url).toBe(`http://127.0.0.1:${port}${path}`);
  if (body === undefined) expect(calls[0].init.body).toBeUndefined();
  else expect(calls[0].init.body).toBe(JSON.stringify(body));
}
