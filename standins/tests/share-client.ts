// HTTPS requests to a share as a headset would make them: to one address, with exactly the given
// Host and cookie, trusting only the certificate the test hands over (or nothing, to read it).
import { X509Certificate } from "node:crypto";
import { request } from "node:https";
import type { TLSSocket } from "node:tls";

export interface ShareAnswer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

export function shareRequest(
  url: string,
  options: { ca?: string; method?: string; host?: string; cookie?: string; body?: string } = {},
): Promise<ShareAnswer> {
  const target = new URL(url);
  const headers: Record<string, string> = { host: options.host ?? target.host };
  if (options.cookie) headers.cookie = options.cookie;
  if (options.body) headers["content-type"] = "application/json";
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: target.hostname,
        port: target.port,
        path: target.pathname + target.search,
        method: options.method ?? "GET",
        headers,
        setHost: false,
        ca: options.ca,
        rejectUnauthorized: options.ca !== undefined,
        agent: false,
      },
      (res) => {
        let body = "";
        res.setEncoding("utf8");
        res.on("data", (chunk: string) => (body += chunk));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body }));
      },
    );
    req.on("error", reject);
    req.end(options.body);
  });
}

/** The certificate an address presents, read without trusting it. */
export function presentedCertificate(url: string): Promise<X509Certificate> {
  const target = new URL(url);
  return new Promise((resolve, reject) => {
    const req = request({
      host: target.hostname,
      port: target.port,
      path: "/",
      rejectUnauthorized: false,
      agent: false,
    });
    req.on("socket", (socket) => {
      (socket as TLSSocket).on("secureConnect", () => {
        resolve(new X509Certificate((socket as TLSSocket).getPeerX509Certificate()!.raw));
        req.destroy();
      });
    });
    req.on("error", reject);
    req.end();
  });
}
