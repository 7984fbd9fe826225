// The USD browser suite's set-up: a test page built with the app's Vite configuration (not
// shipped), served from loopback under the window's security policy, and loopback file servers.
import { createServer } from "node:http";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build, loadConfigFromFile } from "vite";
import { chromiumFlags, chromiumPath } from "../support/browser.mjs";
import { guardPages } from "../support/pageGuard.mjs";

const appDir = fileURLToPath(new URL("../../", import.meta.url));
const configCpp = fileURLToPath(new URL("../../../shell/manifest/src/config.cpp", import.meta.url));

/**
 * The window's content security policy, read from the shell's manifest: every directive with the
 * sources written there as literal texts (sources built from settings are left out, which only
 * narrows the policy).
 */
export async function windowPolicy() {
  const source = await readFile(configCpp, "utf8");
  const body = source.slice(source.indexOf("SecurityPolicy content_security_policy()"));
  const block = body.slice(0, body.indexOf("\n}\n"));
  const directives = [...block.matchAll(/\{"([a-z-]+)",\s*\{([^}]*)\}\}/g)];
  if (directives.length === 0) throw new Error("no policy found in the shell's manifest");
  return directives
    .map(([, name, list]) => {
      const sources = list
        .split(",")
        .map((entry) => /^\s*"([^"]*)"\s*$/.exec(entry)?.[1])
        .filter(Boolean);
      return [name, ...sources].join(" ");
    })
    .join("; ");
}

/** Builds the test page with the app's Vite configuration into a fresh folder. */
export async function buildTestPage(env = {}) {
  const outDir = await mkdtemp(join(tmpdir(), "usd-e2e-page-"));
  Object.assign(process.env, env);
  const { config } = await loadConfigFromFile(
    { command: "build", mode: "production" },
    join(appDir, "vite.config.ts"),
  );
  await build({
    ...config,
    configFile: false,
    root: appDir,
    logLevel: "warn",
    build: {
      ...config.build,
      outDir,
      emptyOutDir: true,
      ...(process.env.USD_PAGE_MINIFY === "0" ? { minify: false } : {}),
      rolldownOptions: {
        ...config.build?.rolldownOptions,
        input: { usdTest: join(appDir, "e2e/usd/page/index.html") },
      },
    },
  });
  return { dir: outDir, remove: () => rm(outDir, { recursive: true, force: true }) };
}

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".jpg": "image/jpeg",
};

/**
 * Serves a folder on loopback. `policy` adds the security policy header; `cors` lets other origins
 * read; `requests` records every path asked.
 */
export async function serveFolder(root, { policy, cors = false } = {}) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const { pathname } = new URL(req.url ?? "/", "http://x");
    requests.push(pathname);
    if (pathname === "/favicon.ico") {
      res.writeHead(204).end();
      return;
    }
    const headers = { "cache-control": "no-store" };
    if (policy) headers["content-security-policy"] = policy;
    if (cors) headers["access-control-allow-origin"] = "*";
    const path = join(root, normalize(decodeURIComponent(pathname)).replace(/^[/\\]+/, ""));
    const file = path.startsWith(root) && (await stat(path).catch(() => null))?.isFile() ? path : null;
    if (!file) {
      res.writeHead(404, headers).end();
      return;
    }
    res.writeHead(200, { ...headers, "content-type": types[extname(file)] ?? "application/octet-stream" });
    res.end(await readFile(file));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

/** A loopback port with nothing listening. */
export async function closedPort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

/** Chromium with WebGL through SwiftShader. */
export async function launchWebGlBrowser() {
  const profile = await mkdtemp(join(tmpdir(), "usd-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [...chromiumFlags, "--enable-unsafe-swiftshader", "--use-angle=swiftshader"],
    viewport: { width: 640, height: 480 },
  });
  guardPages(context);
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export { checkerPng, jpegHeader, pngHeader } from "./images.mjs";
