// How the worker fetches: project files from memory, everything else over http(s), with retries.
import { serveLocalFile } from "./localFiles";
import { UsdLoadError } from "./loadError";
import type { UsdFiles } from "./types";
import { joinedBytes } from "../../agent/bytes";

export type FetchFn = (url: string) => Promise<Response>;

const isLocal = (url: string) => url.startsWith("local:");

export function workerFetch(rootUrl: string, files: UsdFiles = {}): FetchFn {
  return async (url) => {
    if (isLocal(url) && isLocal(rootUrl)) return serveLocalFile(files, url);
    if (url === rootUrl) return fetch(url);
    let scheme: string;
    try {
      scheme = new URL(url).protocol;
    } catch {
      // Not a URL at all: the same as a network failure.
      throw new TypeError(`not a URL: ${url}`);
    }
    if (scheme !== "http:" && scheme !== "https:")
      throw new TypeError(`only http(s) URLs are fetched: ${url}`);
    return fetch(url, { credentials: "same-origin", referrerPolicy: "no-referrer" });
  };
}

export interface RetryOptions {
  fetchFn?: FetchFn;
  retries?: number;
  retryDelayMs?: number;
  /** Waits; tests pass a fake clock. */
  sleep?: (ms: number) => Promise<void>;
  random?: () => number;
}

const realSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

const retryable = (status: number) => status === 429 || status >= 500;

/** The wait before retry number n (from 0). */
export function retryWaitMs(
  response: Response,
  n: number,
  retryDelayMs: number,
  random: () => number,
): number {
  const seconds = Number(response.headers.get("retry-after"));
  if (Number.isFinite(seconds) && seconds > 0) return Math.min(seconds * 1000, 10_000);
  return retryDelayMs * 2 ** n * (1 + random());
}

/** The bytes of a GET, each chunk charged as it arrives. */
export async function fetchWithRetry(
  url: string,
  charge: (bytes: number) => void,
  options: RetryOptions = {},
): Promise<Uint8Array> {
  const {
    fetchFn = fetch,
    retries = 3,
    retryDelayMs = 500,
    sleep = realSleep,
    random = Math.random,
  } = options;
  let response = await fetchFn(url);
  for (let n = 0; retryable(response.status) && n < retries; n++) {
    await response.body?.cancel().catch(() => {});
    await sleep(retryWaitMs(response, n, retryDelayMs, random));
    response = await fetchFn(url);
  }
  if (!response.ok) {
    await response.body?.cancel().catch(() => {});
    throw new UsdLoadError("fetch", `HTTP ${response.status} for ${url}`, {
      url,
      status: response.status,
    });
  }
  if (!response.body) return new Uint8Array(0);
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    try {
      charge(value.length);
    } catch (error) {
      await reader.cancel().catch(() => {});
      throw error;
    }
    chunks.push(value);
    size += value.length;
  }
  return joinedBytes(chunks, size);
}
