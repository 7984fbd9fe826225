// Sign-in with the real sign-in client against the agent and hosted stand-ins; the vault and the
// default browser are the fake shell's.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";
import { loadStandins, type AgentStandin, type HostedStandin } from "./standins";

const agentToken = "agent-token-for-sign-in-tests";
const email = "reader@quillmoor.example";
let hosted: HostedStandin;
let agent: AgentStandin;
const mail: string[] = [];

const vault = new Map<string, string>();
const vaultFails = { reads: false, writes: false };
let opened: string[] = [];
let focused = 0;

/** What the default browser does with an address: follows the sign-in service's redirects. */
let browser: (url: string) => Promise<void>;

async function follow(url: string): Promise<string> {
  const answer = await fetch(url, { redirect: "manual" });
  return answer.headers.get("location") ?? "";
}

beforeAll(async () => {
  const standins = await loadStandins();
  hosted = await standins.startHosted({ log: (line) => mail.push(line) });
  agent = await standins.startAgent({ token: agentToken, log: () => {} });
  // Generous: the stand-ins' sources are compiled on first load, slowly on a busy machine.
}, 120_000);
afterAll(async () => {
  await agent?.close();
  await hosted?.close();
});

const pages: { hostedClient: { auth: { stopAutoRefresh(): Promise<void> } } }[] = [];

/** The page's hosted modules as a fresh page load sees them. */
async function loadPage() {
  vi.resetModules();
  vi.doMock("../../src/hosted/hostedSettings", () => ({
    hostedSettings: { authUrl: hosted.url, publishableKey: hosted.publishableKey, webApiBase: hosted.url },
  }));
  const page = {
    ...(await import("../../src/hosted/hostedClient")),
    ...(await import("../../src/hosted/signIn")),
    ...(await import("../../src/hosted/webApiRequest")),
    ...(await import("../../src/frame/deepLinks")),
  };
  pages.push(page);
  return page;
}

beforeEach(() => {
  // Each simulated page load makes a new client on the same vault name, which the client warns about.
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vault.clear();
  vaultFails.reads = vaultFails.writes = false;
  opened = [];
  focused = 0;
  browser = async (url) => {
    await fetch(await follow(url));
  };
  installFakeBridge((cmd, args = {}) => {
    switch (cmd) {
      case "sidecar_info":
        return { port: agent.port, token: agentToken };
      case "secret_get":
        if (vaultFails.reads) throw "The keyring is locked.";
        return vault.get(String(args.name)) ?? null;
      case "secret_set":
        if (vaultFails.writes) throw "The keyring refused the write.";
        vault.set(String(args.name), String(args.value));
        return null;
      case "secret_delete":
        vault.delete(String(args.name));
        return null;
      case "plugin:opener|open_url":
        opened.push(String(args.url));
        return browser(String(args.url));
      case "plugin:window|set_focus":
        focused++;
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  });
});
afterEach(async () => {
  for (const page of pages.splice(0)) await page.hostedClient.auth.stopAutoRefresh();
  removeBridge();
  vi.restoreAllMocks();
});

const stored = () => JSON.parse(vault.get("supabase.session") ?? "null") as Record<string, unknown> | null;
const exchanges = () => hosted.requests.filter((request) => request.path === "/auth/v1/token").length;

/** The last e-mail to the address: its one-time code and the link's address on the sign-in service. */
function lastMail() {
  const line = mail.filter((entry) => entry.includes(`to ${email}:`)).at(-1) ?? "";
  const [, code, link] = /code (\d{6})(?: link (\S+))?/.exec(line) ?? [];
  return { code, link: link ? `${hosted.url}${link}` : "" };
}

describe("the loopback road", () => {
  it("signs in through the provider: the browser reaches the agent, the code becomes a session in the vault", async () => {
    const page = await loadPage();
    await page.signInWithProvider("github");
    expect(opened).toHaveLength(1);
    expect(new URL(opened[0]).pathname).toBe("/auth/v1/authorize");
    expect(new URL(opened[0]).searchParams.get("code_challenge_method")).toBe("s256");
    const session = stored();
    expect(session).toMatchObject({ user: { email: "github-user@quillmoor.example" } });
    expect(vault.has("supabase.session-code-verifier")).toBe(false);
    expect(focused).toBe(1);
    await expect(page.webApiJson("/api/profile")).resolves.toMatchObject({});
  });

  it("says the browser opened only once it was asked to open the provider's page", async () => {
    const page = await loadPage();
    const openedWhenTold: number[] = [];
    await page.signInWithProvider("github", () => openedWhenTold.push(opened.length));
    expect(openedWhenTold).toEqual([1]);
  });

  it("ends with the opener's message when no browser can be opened, and never says it opened", async () => {
    const page = await loadPage();
    browser = async () => {
      throw "No browser is installed.";
    };
    const told = vi.fn();
    await expect(page.signInWithProvider("github", told)).rejects.toBe("No browser is installed.");
    expect(told).not.toHaveBeenCalled();
    expect(stored()).toBeNull();
  });

  it("signs in by the e-mailed link while the page polls", async () => {
    const page = await loadPage();
    const sent = vi.fn();
    browser = async () => {};
    const signingIn = page.signInWithEmail(email, sent);
    await vi.waitFor(() => expect(sent).toHaveBeenCalledTimes(1));
    expect(vault.has("supabase.session-code-verifier")).toBe(true);
    await fetch(await follow(lastMail().link));
    await signingIn;
    expect(stored()).toMatchObject({ user: { email } });
  });

  it('signs in by the e-mailed code; the polling road then ends with "cancelled" while signed in', async () => {
    const page = await loadPage();
    const sent = vi.fn();
    const signingIn = page.signInWithEmail(email, sent);
    const outcome = signingIn.catch((error: Error) => error.message);
    await vi.waitFor(() => expect(sent).toHaveBeenCalled());
    await page.verifyEmailCode(email, ` ${lastMail().code} `);
    await expect(outcome).resolves.toBe("cancelled");
    expect(stored()).toMatchObject({ user: { email } });
  });

  it("exchanges a code that arrives by a link and by the poll once, and still finishes", async () => {
    const page = await loadPage();
    const before = exchanges();
    browser = async (url) => {
      const callback = await follow(url);
      void page.handleLink(callback.replace(/^http:\/\/[^/]+/, "quillmoor://"), () => {});
      await fetch(callback);
    };
    await page.signInWithProvider("google");
    expect(exchanges() - before).toBe(1);
    expect(stored()).toMatchObject({ user: { email: "google-user@quillmoor.example" } });
  });

  it("does not finish when the link's exchange of the same code failed", async () => {
    const page = await loadPage();
    vi.spyOn(console, "error").mockImplementation(() => {});
    browser = async (url) => {
      const callback = await follow(url);
      vault.set("supabase.session-code-verifier", "not-the-verifier");
      void page.handleLink(callback, () => {});
      await fetch(callback);
    };
    await expect(page.signInWithProvider("github")).rejects.toThrow(/code verifier|flow state/);
    expect(stored()).toBeNull();
  });

  it("fails with the vault's text when the vault refuses writes", async () => {
    const page = await loadPage();
    vaultFails.writes = true;
    await expect(page.signInWithProvider("github")).rejects.toThrow("The keyring refused the write.");
    expect(stored()).toBeNull();
  });
});

describe("the stored session", () => {
  async function signedIn() {
    const page = await loadPage();
    await page.signInWithProvider("github");
    return stored()!;
  }

  it("is refreshed into the vault at the next start when it has expired", async () => {
    const first = await signedIn();
    vault.set(
      "supabase.session",
      JSON.stringify({ ...first, expires_at: Math.floor(Date.now() / 1000) - 60 }),
    );
    // Counted before the start: the client may refresh while it starts or at the first read.
    const refreshes = exchanges();
    const page = await loadPage();
    const { session } = (await page.hostedClient.auth.getSession()).data;
    expect(exchanges()).toBe(refreshes + 1);
    expect(session?.refresh_token).not.toBe(first.refresh_token);
    expect(stored()).toMatchObject({ refresh_token: session?.refresh_token });
    expect(Number(stored()?.expires_at)).toBeGreaterThan(Date.now() / 1000);
  });

  it("is revoked and removed from the vault by signing out", async () => {
    const first = await signedIn();
    const page = await loadPage();
    await page.signOut();
    expect(stored()).toBeNull();
    const profile = await fetch(`${hosted.url}/api/profile`, {
      headers: { authorization: `Bearer ${String(first.access_token)}` },
    });
    expect(profile.status).toBe(401);
    await expect(page.webApiJson("/api/profile")).rejects.toThrow(page.signInFirstMessage);
  });

  it("reads as signed out, and stays untouched, while the vault cannot be read", async () => {
    await signedIn();
    const before = vault.get("supabase.session");
    vaultFails.reads = true;
    const page = await loadPage();
    expect((await page.hostedClient.auth.getSession()).data.session).toBeNull();
    await expect(page.webApiJson("/api/profile")).rejects.toThrow(page.signInFirstMessage);
    expect(vault.get("supabase.session")).toBe(before);
  });

  it("stays as it is when a used code's link arrives again after a reload; the failure goes to the console", async () => {
    let code = "";
    browser = async (url) => {
      const callback = await follow(url);
      code = new URL(callback).searchParams.get("code") ?? "";
      await fetch(callback);
    };
    const page = await loadPage();
    await page.signInWithProvider("github");
    const before = vault.get("supabase.session");
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    const reloaded = await loadPage();
    await reloaded.handleLink(`quillmoor://auth/callback?code=${code}`, () => {});
    expect(console).toHaveBeenCalledTimes(1);
    expect(JSON.stringify(console.mock.calls)).not.toContain(code);
    expect(vault.get("supabase.session")).toBe(before);
  });
});
