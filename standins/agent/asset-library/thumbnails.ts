// Asset thumbnails on their own TLS listener: the page takes images only from https, data and blob
// addresses, as it does from the real catalogues. The certificate is made fresh at each start.
import { createServer, type Server } from "node:https";
import { closeServer, listenLoopback } from "../../lib/http.ts";

export interface ThumbnailServer {
  /** The image address of the asset at `index`. */
  url(index: number): string;
  /** The certificate, for clients that trust it explicitly. */
  cert: string;
  close(): Promise<void>;
}

function svgFor(index: number): string {
  const hue = Math.round((index * 137.508) % 360);
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">` +
    `<rect width="256" height="256" fill="hsl(${hue} 35% 22%)"/>` +
    `<rect x="72" y="72" width="112" height="112" rx="8" fill="hsl(${hue} 60% 60%)"/>` +
    `</svg>`
  );
}

export async function startThumbnailServer(): Promise<ThumbnailServer> {
  // Loaded here, not with the agent: most agents never start this listener.
  const { generate } = await import("selfsigned");
  const pems = await generate([{ name: "commonName", value: "127.0.0.1" }], {
    keyType: "ec",
    algorithm: "sha256",
    extensions: [{ name: "subjectAltName", altNames: [{ type: 7, ip: "127.0.0.1" }] }],
  });
  const server: Server = createServer({ key: pems.private, cert: pems.cert }, (req, res) => {
    const match = /^\/thumbnails\/(\d+)\.svg$/.exec(req.url ?? "");
    if (req.method !== "GET" || !match) {
      res.writeHead(404).end();
      return;
    }
    const body = svgFor(Number(match[1]));
    res.writeHead(200, {
      "content-type": "image/svg+xml",
      "content-length": Buffer.byteLength(body),
      "cache-control": "max-age=3600",
    });
    res.end(body);
  });
  const port = await listenLoopback(server);
  return {
    url: (index) => `https://127.0.0.1:${port}/thumbnails/${index}.svg`,
    cert: pems.cert,
    close: () => closeServer(server),
  };
}

/** Starts the listener on first use: most agents never show the library, and making a
 * certificate is not free. */
export function lazyThumbnailServer() {
  let started: Promise<ThumbnailServer> | null = null;
  return {
    get: () => (started ??= startThumbnailServer()),
    async close() {
      if (started) await (await started).close();
    },
  };
}
