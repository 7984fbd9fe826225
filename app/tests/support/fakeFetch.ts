// Records fetch calls and answers them from a queue of responses.
import { vi } from "vitest";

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
