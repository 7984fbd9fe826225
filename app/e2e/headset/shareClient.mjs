// A share reached as a headset's own HTTPS client would: its certificate read without trust, and
// requests that trust exactly one certificate and send exactly the given Host.
import { X509Certificate } from "node:crypto";
import { request } from "node:https";
import { connect } from "node:net";
import { checkServerIdentity } from "node:tls";

/** The PEM of the certificate an address presents. */
export function presentedCertificate(url) {
  const target = new URL(url);
  return new Promise((resolve, reject) => {
    const req = request({
      host: target.hostname,
      port: target.port,
      rejectUnauthorized: false,
      agent: false,
    });
    req.on("socket", (socket) =>
      socket.on("secureConnect", () => {
        resolve(new X509Certificate(socket.getPeerX509Certificate().raw).toString());
        req.destroy();
      }),
    );
    req.on("error", reject);
    req.end();
  });
}

/** A GET trusting only `ca`; answers status and body. */
export function trustedGet(url, { ca, host } = {}) {
  const target = new URL(url);
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: target.hostname,
        port: target.port,
        path: target.pathname,
        headers: { host: host ?? target.host },
        setHost: false,
        ca,
        rejectUnauthorized: true,
        // The certificate names the address connected to, whatever Host the request claims.
        checkServerIdentity: (_name, cert) => checkServerIdentity(target.hostname, cert),
        agent: false,
      },
      (res) => {
        let body = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => (body += chunk));
        res.on("end", () => resolve({ status: res.statusCode, body }));
      },
    );
    req.on("error", reject);
    req.end();
  });
}

/** True once nothing accepts connections at the address any more. */
export function refuses(url) {
  const target = new URL(url);
  return new Promise((resolve) => {
    const socket = connect({ host: target.hostname, port: Number(target.port) });
    socket.on("connect", () => resolve(!socket.destroy()));
    socket.on("error", () => resolve(true));
  });
}
