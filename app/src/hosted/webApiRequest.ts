// The two request functions of the maker's web API: one for the signed-in user, one for public reads.
import { accessToken } from "./hostedClient";
import { hostedSettings } from "./hostedSettings";

export const signInFirstMessage = "Sign in to your Quillmoor account first.";

export type WebApiRecord = Record<string, unknown>;

/** Path parameters come from records and users; each is escaped as one path segment. */
export function pathPart(value: string): string {
  return encodeURIComponent(value);
}

function headerPairs(headers: HeadersInit | undefined): [string, string][] {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([name, value]) => [name, value]);
  return Object.entries(headers);
}

/** The given headers in order; a later one replaces an earlier one of the same name, in its place. */
export function orderedHeaders(
  first: [string, string][],
  callers: HeadersInit | undefined,
): Record<string, string> {
  const merged = new Map<string, [string, string]>();
  for (const [name, value] of [...first, ...headerPairs(callers)]) {
    const key = name.toLowerCase();
    const existing = merged.get(key);
    if (existing) existing.splice(0, 2, name, value);
    else merged.set(key, [name, value]);
  }
  return Object.fromEntries(merged.values());
}

function timeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? "";
  } catch {
    return "";
  }
}

/** Reads an answer: 204 and unreadable bodies are empty records; a refusal raises its `error` text. */
async function readAnswer<T>(response: Response): Promise<T> {
  let record: WebApiRecord = {};
  if (response.status !== 204) {
    try {
      const parsed: unknown = JSON.parse(await response.text());
      if (parsed !== null && typeof parsed === "object") record = parsed as WebApiRecord;
    } catch {
      // Not JSON: an empty record.
    }
  }
  if (!response.ok) {
    const message = typeof record.error === "string" && record.error ? record.error : String(response.status);
    throw new Error(message);
  }
  return record as T;
}

/** A call for the signed-in user; fails before sending anything while signed out. */
export async function webApiJson<T = WebApiRecord>(path: string, init: RequestInit = {}): Promise<T> {
  const token = await accessToken();
  if (!token) throw new Error(signInFirstMessage);
  const headers = orderedHeaders(
    [
      ["authorization", `Bearer ${token}`],
      ["content-type", "application/json"],
      ["x-timezone", timeZone()],
      ["x-quillmoor-source", "app"],
    ],
    init.headers,
  );
  return readAnswer<T>(await fetch(`${hostedSettings.webApiBase}${path}`, { ...init, headers }));
}

/** A public read: the bearer goes along only when there is a session. */
export async function webApiPublicJson<T = WebApiRecord>(path: string): Promise<T> {
  const token = await accessToken();
  const headers: Record<string, string> = token ? { authorization: `Bearer ${token}` } : {};
  return readAnswer<T>(await fetch(`${hostedSettings.webApiBase}${path}`, { method: "GET", headers }));
}

/** A JSON body for `init`. */
export function jsonBody(method: string, body?: unknown): RequestInit {
  return body === undefined ? { method } : { method, body: JSON.stringify(body) };
}
