// The two requests every agent endpoint is built on: a JSON call and a (budgeted) download.
import { agentConnection, agentHeaders, agentUrl, type SidecarInfo } from "./connection";
import { agentApiError, errorMessage, previewBudgetError, readErrorBody } from "./errors";

export interface ApiHooks {
  /**
   * Called after every successful JSON call whose method is not GET with the parsed text body (else
   * undefined); its result is ignored. None by default.
   */
  onSuccess: ((method: string, path: string, body: unknown) => void) | null;
  /**
   * Which calls' bodies the listener reads; the others reach it with an undefined body, so a large
   * file write is not parsed again for nothing. Without it every text body is parsed.
   */
  wantsBody?: (method: string, path: string) => boolean;
}

export const apiHooks: ApiHooks = { onSuccess: null };

/** The standard headers, then the caller's, replacing standard ones of the same name in any case. */
function requestHeaders(info: SidecarInfo, body: RequestInit["body"], extra?: HeadersInit): Headers {
  const headers = new Headers(agentHeaders(info));
  // The browser writes a multipart body's content type with its boundary itself.
  if (body instanceof FormData) headers.delete("content-type");
  if (extra) new Headers(extra).forEach((value, name) => headers.set(name, value));
  return headers;
}

function reportSuccess(method: string, path: string, body: RequestInit["body"]): void {
  const { onSuccess, wantsBody } = apiHooks;
  if (!onSuccess) return;
  try {
    const parsed = typeof body === "string" && (wantsBody?.(method, path) ?? true);
    onSuccess(method, path, parsed ? JSON.parse(body) : undefined);
  } catch {
    // The hook never fails the call.
  }
}

/** A call to the agent that answered with success; a failure raises `AgentApiError`. */
async function agentCall(path: string, init?: RequestInit): Promise<Response> {
  const info = await agentConnection();
  const response = await fetch(agentUrl(info, path), {
    ...init,
    headers: requestHeaders(info, init?.body, init?.headers),
  });
  if (!response.ok) throw await agentApiError(response);
  if (init?.method !== undefined && init.method.toUpperCase() !== "GET") {
    reportSuccess(init.method, path, init.body);
  }
  return response;
}

/** A JSON call to the agent: the parsed answer, or undefined for a 204. */
export async function agentJson<T = unknown>(path: string, init?: RequestInit): Promise<T> {
  const response = await agentCall(path, init);
  if (response.status === 204) return undefined as T;
  return (await response.json()) as T;
}

/**
 * A GET of the agent whose empty answer (204, or a JSON null) stands for `empty`: a reader answers
 * a value its screen can show, never nothing, which the shared query cache refuses as data.
 */
export async function agentRead<T>(path: string, empty: T, init?: RequestInit): Promise<T> {
  return (await agentJson<T | null | undefined>(path, init)) ?? empty;
}

/**
 * An answer's body as bytes. The browser gathers the body away from the page's thread (as a blob)
 * and the page reads it once it is all there: taken in as it streamed, a few megabytes held the
 * page's thread for tens of milliseconds, and a save's 15 MB answer for 300.
 */
const wholeBytes = async (response: Response) => new Uint8Array(await (await response.blob()).arrayBuffer());

/** An answer's body as one text, decoded as `Response.text` does; twice as quick as `Blob.text`. */
const wholeText = async (response: Response) => new TextDecoder().decode(await wholeBytes(response));

/** A JSON call to the agent whose answer is large: the parsed answer, or undefined for a 204. */
export async function agentLargeJson<T = unknown>(path: string): Promise<T> {
  const response = await agentCall(path);
  if (response.status === 204) return undefined as T;
  return JSON.parse(await wholeText(response)) as T;
}

/**
 * A call to the agent whose answer the caller parses itself, which may be large: its text, or ""
 * for a 204.
 */
export async function agentText(path: string, init?: RequestInit): Promise<string> {
  const response = await agentCall(path, init);
  return response.status === 204 ? "" : wholeText(response);
}

/** A call to the agent whose answer the caller reads itself, which may be large: its bytes. */
export async function agentBytes(path: string, init?: RequestInit): Promise<Uint8Array> {
  return wholeBytes(await agentCall(path, init));
}

/**
 * A call to the agent whose answer its opening bytes may settle: `settled` is asked once, with the
 * first `headLength` bytes (all of them when the answer is shorter). When it answers true the rest
 * is never read into the page and the call answers undefined; otherwise it answers the whole
 * answer's bytes. The browser gathers the body away from the page's thread (as a blob): a large
 * answer taken in as it streamed, even one whose reading stopped after its first piece, held the
 * page's thread for up to a few hundred milliseconds.
 */
export async function agentBytesUnlessSettled(
  path: string,
  headLength: number,
  settled: (head: Uint8Array) => boolean,
): Promise<Uint8Array | undefined> {
  const body = await (await agentCall(path)).blob();
  const head = new Uint8Array(await body.slice(0, headLength).arrayBuffer());
  if (settled(head)) return undefined;
  return head.length === body.size ? head : new Uint8Array(await body.arrayBuffer());
}

/** Fails, cancelling the body, when the answer declares more than `maxBytes`; answers the declared
 * length, or undefined when none is given or it is not a number. */
async function declaredLength(response: Response, maxBytes: number): Promise<number | undefined> {
  const header = response.headers.get("content-length");
  const length = header === null ? NaN : Number(header);
  if (length > maxBytes) {
    await response.body?.cancel().catch(() => {});
    throw previewBudgetError();
  }
  return Number.isSafeInteger(length) && length >= 0 ? length : undefined;
}

/** Hands each chunk of the body to `take`, failing as soon as the total passes `maxBytes`. */
async function readChunks(
  body: ReadableStream<Uint8Array<ArrayBuffer>>,
  maxBytes: number,
  take: (chunk: Uint8Array<ArrayBuffer>, at: number) => void,
) {
  const reader = body.getReader();
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return total;
      if (total + value.byteLength > maxBytes) throw previewBudgetError();
      take(value, total);
      total += value.byteLength;
    }
  } finally {
    reader.cancel().catch(() => {});
    reader.releaseLock();
  }
}

async function readWithinBudget(response: Response, maxBytes: number): Promise<Blob> {
  const type = response.headers.get("content-type") ?? "";
  await declaredLength(response, maxBytes);
  if (!response.body) return new Blob([], { type });
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  await readChunks(response.body, maxBytes, (chunk) => chunks.push(chunk));
  return new Blob(chunks, { type });
}

/**
 * The body within `maxBytes` as one buffer. With a declared length the buffer is made once at that
 * size and each chunk copied straight into it: no list of chunks, no blob and no second copy out
 * of one, which for a large model held the page's thread for seconds.
 */
async function readBytesWithinBudget(response: Response, maxBytes: number): Promise<Uint8Array> {
  let buffer = new Uint8Array((await declaredLength(response, maxBytes)) ?? 0);
  if (!response.body) return new Uint8Array(0);
  const total = await readChunks(response.body, maxBytes, (chunk, at) => {
    const end = at + chunk.byteLength;
    if (end > buffer.length) {
      // A missing or understated length: grow by doubling, never past the budget.
      const grown = new Uint8Array(Math.min(maxBytes, Math.max(end, buffer.length * 2)));
      grown.set(buffer.subarray(0, at));
      buffer = grown;
    }
    buffer.set(chunk, at);
  });
  return total === buffer.length ? buffer : buffer.slice(0, total);
}

async function agentDownload(
  path: string,
  signal?: AbortSignal,
  init?: Omit<RequestInit, "headers" | "signal">,
  onHeaders?: (headers: Headers) => void,
): Promise<Response> {
  const info = await agentConnection();
  // Only the standard headers and the signal argument go with a download.
  const { headers: _headers, signal: _signal, ...rest } = (init ?? {}) as RequestInit;
  const response = await fetch(agentUrl(info, path), {
    ...rest,
    headers: requestHeaders(info, rest.body),
    signal,
  });
  if (!response.ok) throw new Error(errorMessage(await readErrorBody(response), response.status));
  onHeaders?.(response.headers);
  return response;
}

/** A download from the agent, optionally limited to `maxBytes`. */
export async function agentBlob(
  path: string,
  signal?: AbortSignal,
  maxBytes?: number,
  init?: Omit<RequestInit, "headers" | "signal">,
  onHeaders?: (headers: Headers) => void,
): Promise<Blob> {
  const response = await agentDownload(path, signal, init, onHeaders);
  if (maxBytes === undefined) return response.blob();
  return readWithinBudget(response, maxBytes);
}

/** A download from the agent limited to `maxBytes`, as bytes in one buffer of their own. */
export async function agentBytesWithinBudget(
  path: string,
  signal: AbortSignal | undefined,
  maxBytes: number,
): Promise<Uint8Array> {
  return readBytesWithinBudget(await agentDownload(path, signal), maxBytes);
}
