// The hosted services for browser suites: the stand-in on loopback, the page's `.example` addresses
// routed to it, and the page built with the stand-in's development key (app/dist-hosted), which
// signs in where app/dist says sign-in is not configured.
import { spawn } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { DEV_PUBLISHABLE_KEY, startHosted } from "../../../standins/index.mjs";
import { distDir, startPageServer } from "./pageServer.mjs";

const appDir = resolve(fileURLToPath(new URL("../..", import.meta.url)));
export const hostedDistDir = join(appDir, "dist-hosted");

/** The hosted stand-in, quiet; further options go to it unchanged. */
export function startStandinHosted(options = {}) {
  return startHosted({ log: () => {}, ...options });
}

/** The latest one-time e-mail code the stand-in logged for `email`. */
export function mailedCode(mail, email) {
  return /code (\d{6})/.exec(mail.filter((line) => line.includes(email)).at(-1))[1];
}

/**
 * A session of the stand-in as the sign-in client writes it into the vault; `mail` is the list
 * the stand-in logs to.
 */
export async function hostedSession(hosted, mail, email) {
  const auth = (path, body) =>
    fetch(`${hosted.url}/auth/v1${path}`, {
      method: "POST",
      headers: { apikey: hosted.publishableKey, "content-type": "application/json" },
      body: JSON.stringify(body),
    });
  await auth("/otp", { email });
  return (await auth("/verify", { email, token: mailedCode(mail, email), type: "email" })).json();
}

/**
 * Sends every request of the browser context for the maker's site and the sign-in service
 * (`https://quillmoor.example/**`, `https://*.quillmoor.example/**`) to the stand-in at
 * `hostedOrigin`, keeping method, path, query, headers and body.
 */
export async function routeHosted(context, hostedOrigin) {
  const forward = async (route) => {
    const request = route.request();
    const { pathname, search } = new URL(request.url());
    const headers = await request.allHeaders();
    const pageOrigin = headers.origin ?? originOf(request);
    try {
      const response = await route.fetch({
        url: `${hostedOrigin}${pathname}${search}`,
        headers: pageOrigin ? { ...headers, origin: pageOrigin } : headers,
        maxRedirects: 0,
      });
      await route.fulfill({ response });
    } catch {
      await route.abort("connectionrefused").catch(() => {});
    }
  };
  await context.route("https://quillmoor.example/**", forward);
  await context.route("https://*.quillmoor.example/**", forward);
}

function originOf(request) {
  try {
    return new URL(request.frame().url()).origin;
  } catch {
    return undefined;
  }
}

function builtAfter(path, reference) {
  return (
    existsSync(path) && (!existsSync(reference) || statSync(path).mtimeMs >= statSync(reference).mtimeMs)
  );
}

/** Builds app/dist-hosted when it is missing or older than app/dist. */
export async function buildHostedPage() {
  if (builtAfter(join(hostedDistDir, "index.html"), join(distDir, "index.html"))) return;
  await new Promise((done, fail) => {
    const child = spawn(
      join(appDir, "node_modules", ".bin", "vite"),
      ["build", "--outDir", "dist-hosted", "--emptyOutDir", "--logLevel", "warn"],
      { cwd: appDir, stdio: "inherit", env: { ...process.env, QUILLMOOR_HOSTED_KEY: DEV_PUBLISHABLE_KEY } },
    );
    child.on("error", fail);
    child.on("exit", (code) =>
      code === 0 ? done() : fail(new Error(`the hosted page build failed (${code})`)),
    );
  });
}

/** Serves the page that signs in against the stand-in, building it first when needed. */
export async function startHostedPageServer() {
  await buildHostedPage();
  return startPageServer(hostedDistDir);
}
