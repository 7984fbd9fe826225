// Read-only forwarding to a project's preview server on loopback: only GET and HEAD, only the
// headers a page needs, so nothing of the caller (cookies, tokens) reaches the preview.
import { request, type IncomingMessage, type ServerResponse } from "node:http";
import { HttpError } from "../../lib/http.ts";

const PASSED_REQUEST_HEADERS = ["accept", "accept-language", "range", "if-none-match", "if-modified-since"];
const PASSED_ANSWER_HEADERS = [
  "content-type",
  "content-length",
  "cache-control",
  "etag",
  "last-modified",
  "content-range",
];

export function forwardRead(
  req: IncomingMessage,
  res: ServerResponse,
  upstreamPort: number,
  path: string,
): Promise<void> {
  if (req.method !== "GET" && req.method !== "HEAD") throw new HttpError(405, "method not allowed");
  const headers: Record<string, string> = { host: `127.0.0.1:${upstreamPort}` };
  for (const name of PASSED_REQUEST_HEADERS) {
    const value = req.headers[name];
    if (typeof value === "string") headers[name] = value;
  }
  return new Promise((resolve, reject) => {
    const upstream = request(
      { host: "127.0.0.1", port: upstreamPort, path, method: req.method, headers },
      (answer) => {
        const passed: Record<string, string | string[]> = {};
        for (const name of PASSED_ANSWER_HEADERS) {
          const value = answer.headers[name];
          if (value !== undefined) passed[name] = value;
        }
        res.writeHead(answer.statusCode ?? 502, passed);
        answer.pipe(res);
        answer.on("end", resolve);
        answer.on("error", reject);
      },
    );
    upstream.on("error", () => reject(new HttpError(502, "The preview is not running.")));
    upstream.end();
  });
}
