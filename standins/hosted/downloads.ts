// The maker's download host: the release feed and the signed archives over HTTPS, with faults a
// test can ask for by path.
//
//   /releases/latest.json      the feed; "{{origin}}" in it becomes this host's address
//   /files/<name>              a file of the release folder
//   /redirect/<path>           302 to <path> on this host (HTTPS)
//   /redirect-http/<path>      302 to <path> over plain HTTP
//   /unsized/<path>            the file without a length (chunked)
//   /stall/<path>              half the file, then nothing more
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { basename, join } from "node:path";

export interface DownloadsOptions {
  port?: number;
  /** PEM certificate and key of the host. */
  cert: Buffer | string;
  key: Buffer | string;
  /** The release folder: latest.json and the files it names. */
  root: string;
}

export interface Downloads {
  port: number;
  origin: string;
  close(): Promise<void>;
}

export async function startDownloads(options: DownloadsOptions): Promise<Downloads> {
  let origin = "";
  const stalled = new Set<import("node:http").ServerResponse>();
  const server: Server = createServer({ cert: options.cert, key: options.key }, (req, res) => {
    void (async () => {
      const path = new URL(req.url ?? "/", "https://host").pathname;
      const fault = /^\/(redirect|redirect-http|unsized|stall)(\/.*)$/.exec(path);
      if (fault?.[1] === "redirect" || fault?.[1] === "redirect-http") {
        const scheme = fault[1] === "redirect" ? "https" : "http";
        res.writeHead(302, { location: `${scheme}://${new URL(origin).host}${fault[2]}` }).end();
        return;
      }
      const target = fault ? fault[2] : path;
      let body: Buffer;
      if (target === "/releases/latest.json") {
        const text = await readFile(join(options.root, "latest.json"), "utf8");
        body = Buffer.from(text.replaceAll("{{origin}}", origin));
      } else if (target.startsWith("/files/")) {
        body = await readFile(join(options.root, basename(target)));
      } else {
        res.writeHead(404).end();
        return;
      }
      if (fault?.[1] === "unsized") {
        res.writeHead(200, { "content-type": "application/octet-stream" });
        res.end(body);
      } else if (fault?.[1] === "stall") {
        res.writeHead(200, { "content-length": body.length });
        res.write(body.subarray(0, body.length >> 1));
        stalled.add(res);
      } else {
        res.writeHead(200, { "content-length": body.length }).end(body);
      }
    })().catch(() => {
      if (!res.headersSent) res.writeHead(404);
      res.end();
    });
  });
  await new Promise<void>((resolve) => server.listen(options.port ?? 0, "127.0.0.1", resolve));
  const port = (server.address() as AddressInfo).port;
  origin = `https://127.0.0.1:${port}`;
  return {
    port,
    origin,
    close: () =>
      new Promise((resolve) => {
        for (const res of stalled) res.destroy();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
