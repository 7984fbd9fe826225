// Small helpers shared by the endpoint modules.

/** A path parameter or query value, escaped as a URI component. */
export const escaped = encodeURIComponent;

/** Request options with a method and, when given, a JSON body (absent members are left out). */
export function send(method: "POST" | "PUT" | "PATCH" | "DELETE", body?: unknown): RequestInit {
  return body === undefined ? { method } : { method, body: JSON.stringify(body) };
}
