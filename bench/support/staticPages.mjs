// A loopback server of fixed pages for benchmarks that run page code in Chromium.
import { createServer } from "node:http";

/** Serves `pages` ({ path: [content type, body] }); returns its origin and `close`. */
export async function servePages(pages) {
  const server = createServer((request, response) => {
    const page = pages[new URL(request.url, "http://x").pathname];
    response.writeHead(
      page ? 200 : 404,
      page ? { "content-type": page[0] } : {},
    );
    response.end(page?.[1]);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => server.close(),
  };
}
