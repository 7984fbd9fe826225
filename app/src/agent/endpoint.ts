// Small helpers shared by the endpoint modules.

/** A path parameter or query value, escaped as a URI component. */
export const escaped = encodeURIComponent;

/** Request options with a method and, when given, a JSON body (absent members are left out). */
export function send(method: "POST" | "PUT" | "PATCH" | "DELETE", body?: unknown): RequestInit {
  return body === undefined ? { method } : { method, body: JSON.stringify(body) };
}

/**
 * Request options with a JSON body handed to the browser as a blob: a body of a large text is then
 * taken in once, where a string body is copied again on the page's thread as the request starts.
 */
export function sendAsBlob(method: "PUT" | "PATCH", body: unknown): RequestInit {
  return { method, body: new Blob([JSON.stringify(body)], { type: "application/json" }) };
}

/** Copies the named members of `source` in the given order, leaving out those that are undefined. */
export function ordered<T extends object>(source: T, order: readonly (keyof T)[]): T {
  const out: Partial<T> = {};
  for (const key of order) if (source[key] !== undefined) out[key] = source[key];
  return out as T;
}
