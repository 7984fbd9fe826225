// The hosted sign-in service, as far as the page's authentication client uses it:
// one-time e-mail codes and links, provider sign-in with PKCE, token refresh, sign-out and the user.
import { createHash, randomBytes, randomInt, randomUUID } from "node:crypto";
import { handled, HttpError, text, type Router } from "../lib/http.ts";
import { signToken, verifyToken } from "./tokens.ts";

export interface AuthUser {
  id: string;
  aud: "authenticated";
  role: "authenticated";
  email: string;
  email_confirmed_at: string;
  created_at: string;
  app_metadata: { provider: string; providers: string[] };
  user_metadata: Record<string, unknown>;
}

interface EmailCode {
  code: string;
  expiresAt: number;
  attempts: number;
  linkToken: string;
  challenge?: { value: string; method: string };
  redirectTo?: string;
}

interface AuthCode {
  userId: string;
  expiresAt: number;
  challenge?: { value: string; method: string };
}

interface Session {
  id: string;
  userId: string;
  refreshToken: string;
  revoked: boolean;
}

const CODE_MINUTES = 10;
const MAX_CODE_ATTEMPTS = 5;

export const authError = (status: number, code: string, message: string) =>
  new HttpError(status, message, code);

export interface AuthSettings {
  accessTokenSeconds: number;
  redirectOrigins: string[];
  log: (line: string) => void;
}

export class AuthService {
  private readonly secret = randomBytes(32);
  private readonly users = new Map<string, AuthUser>();
  private readonly emailCodes = new Map<string, EmailCode>();
  private readonly authCodes = new Map<string, AuthCode>();
  private readonly sessions = new Map<string, Session>();
  private readonly refreshTokens = new Map<string, string>();

  constructor(private readonly settings: AuthSettings) {}

  /** The signed-in user behind an access token whose session is still open. */
  userFor(accessToken: string): AuthUser | undefined {
    const claims = verifyToken(accessToken, this.secret);
    if (!claims) return undefined;
    const session = this.sessions.get(claims.session_id);
    if (!session || session.revoked) return undefined;
    return [...this.users.values()].find((user) => user.id === claims.sub);
  }

  routes(router: Router): void {
    router.post("/auth/v1/otp", async ({ json, query }) => {
      const body = await json();
      const email = normaliseEmail(body.email);
      const redirectTo = query.get("redirect_to") ?? undefined;
      if (redirectTo !== undefined) this.checkRedirect(redirectTo);
      const entry: EmailCode = {
        code: String(randomInt(0, 1_000_000)).padStart(6, "0"),
        expiresAt: Date.now() + CODE_MINUTES * 60_000,
        attempts: 0,
        linkToken: randomBytes(16).toString("hex"),
        challenge: challengeOf(body),
        redirectTo,
      };
      this.emailCodes.set(email, entry);
      this.userByEmail(email, "email");
      const link = redirectTo
        ? ` link /auth/v1/verify?token=${entry.linkToken}&type=magiclink&redirect_to=${encodeURIComponent(redirectTo)}`
        : "";
      this.settings.log(`sign-in e-mail to ${email}: code ${entry.code}${link}`);
      return {};
    });

    // The one-time code typed into the app.
    router.post("/auth/v1/verify", async ({ json }) => {
      const body = await json();
      const email = normaliseEmail(body.email);
      const entry = this.emailCodes.get(email);
      if (!entry || entry.expiresAt < Date.now() || ++entry.attempts > MAX_CODE_ATTEMPTS) {
        this.emailCodes.delete(email);
        throw authError(403, "otp_expired", "Token has expired or is invalid");
      }
      if (text(body.token, "token").trim() !== entry.code)
        throw authError(403, "otp_expired", "Token has expired or is invalid");
      this.emailCodes.delete(email);
      return this.openSession(this.userByEmail(email, "email"));
    });

    // The link in the e-mail: signs in and sends the browser back with an authorisation code.
    router.get("/auth/v1/verify", ({ query, res }) => {
      const token = query.get("token");
      const found = [...this.emailCodes].find(([, entry]) => entry.linkToken === token);
      if (!found || found[1].expiresAt < Date.now())
        throw authError(403, "otp_expired", "Email link is invalid or has expired");
      const [email, entry] = found;
      this.emailCodes.delete(email);
      const redirectTo = query.get("redirect_to") ?? entry.redirectTo;
      if (!redirectTo) throw authError(400, "validation_failed", "redirect_to is required");
      this.checkRedirect(redirectTo);
      res.writeHead(303, {
        location: this.redirectWithCode(redirectTo, this.userByEmail(email, "email"), entry.challenge),
      });
      res.end();
      return handled;
    });

    // The provider's sign-in page: here the person is signed in at once as the provider's test account.
    router.get("/auth/v1/authorize", ({ query, res }) => {
      const provider = query.get("provider") ?? "";
      if (!/^[a-z0-9_-]{1,32}$/.test(provider))
        throw authError(400, "validation_failed", "Unsupported provider");
      const redirectTo = query.get("redirect_to");
      if (!redirectTo) throw authError(400, "validation_failed", "redirect_to is required");
      this.checkRedirect(redirectTo);
      const challenge = query.get("code_challenge");
      const method = query.get("code_challenge_method") ?? "plain";
      const user = this.userByEmail(`${provider}-user@quillmoor.example`, provider);
      const location = this.redirectWithCode(
        redirectTo,
        user,
        challenge ? { value: challenge, method } : undefined,
      );
      res.writeHead(302, { location });
      res.end();
      return handled;
    });

    router.post("/auth/v1/token", async ({ json, query }) => {
      const body = await json();
      switch (query.get("grant_type")) {
        case "pkce":
          return this.exchangeCode(
            text(body.auth_code, "auth_code"),
            text(body.code_verifier, "code_verifier"),
          );
        case "refresh_token":
          return this.refresh(text(body.refresh_token, "refresh_token"));
        default:
          throw authError(400, "validation_failed", "unsupported grant_type");
      }
    });

    router.post("/auth/v1/logout", ({ req, query }) => {
      const claims = verifyToken(bearer(req.headers.authorization) ?? "", this.secret);
      if (!claims) throw authError(401, "bad_jwt", "invalid JWT");
      const scope = query.get("scope") ?? "global";
      for (const session of this.sessions.values()) {
        if (session.userId !== claims.sub) continue;
        const isCurrent = session.id === claims.session_id;
        if (scope === "global" || (scope === "local" && isCurrent) || (scope === "others" && !isCurrent)) {
          session.revoked = true;
          this.refreshTokens.delete(session.refreshToken);
        }
      }
    });

    router.get("/auth/v1/user", ({ req }) => {
      const user = this.userFor(bearer(req.headers.authorization) ?? "");
      if (!user) throw authError(401, "bad_jwt", "invalid JWT");
      return user;
    });
  }

  private exchangeCode(code: string, verifier: string) {
    const entry = this.authCodes.get(code);
    this.authCodes.delete(code); // a code is good for one exchange only
    if (!entry || entry.expiresAt < Date.now())
      throw authError(400, "flow_state_not_found", "invalid flow state, no valid flow state found");
    if (entry.challenge && !challengeMatches(entry.challenge, verifier)) {
      throw authError(
        400,
        "bad_code_verifier",
        "code challenge does not match previously saved code verifier",
      );
    }
    const user = [...this.users.values()].find((candidate) => candidate.id === entry.userId)!;
    return this.openSession(user);
  }

  private refresh(refreshToken: string) {
    const sessionId = this.refreshTokens.get(refreshToken);
    const session = sessionId ? this.sessions.get(sessionId) : undefined;
    if (!session || session.revoked)
      throw authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    this.refreshTokens.delete(refreshToken);
    session.refreshToken = randomBytes(24).toString("base64url");
    this.refreshTokens.set(session.refreshToken, session.id);
    const user = [...this.users.values()].find((candidate) => candidate.id === session.userId)!;
    return this.sessionRecord(user, session);
  }

  private openSession(user: AuthUser) {
    const session: Session = {
      id: randomUUID(),
      userId: user.id,
      refreshToken: randomBytes(24).toString("base64url"),
      revoked: false,
    };
    this.sessions.set(session.id, session);
    this.refreshTokens.set(session.refreshToken, session.id);
    return this.sessionRecord(user, session);
  }

  private sessionRecord(user: AuthUser, session: Session) {
    const now = Math.floor(Date.now() / 1000);
    const expiresIn = this.settings.accessTokenSeconds;
    const access_token = signToken(
      {
        sub: user.id,
        email: user.email,
        session_id: session.id,
        role: "authenticated",
        aud: "authenticated",
        iat: now,
        exp: now + expiresIn,
      },
      this.secret,
    );
    return {
      access_token,
      token_type: "bearer",
      expires_in: expiresIn,
      expires_at: now + expiresIn,
      refresh_token: session.refreshToken,
      user,
    };
  }

  private redirectWithCode(redirectTo: string, user: AuthUser, challenge: AuthCode["challenge"]): string {
    const code = randomUUID();
    this.authCodes.set(code, { userId: user.id, expiresAt: Date.now() + 5 * 60_000, challenge });
    const url = new URL(redirectTo);
    url.searchParams.set("code", code);
    return url.toString();
  }

  /** Sign-ins return only to the app's own addresses, never to an arbitrary site. */
  private checkRedirect(redirectTo: string): void {
    if (!allowedRedirect(redirectTo, this.settings.redirectOrigins)) {
      throw authError(400, "validation_failed", "redirect_to is not an allowed address");
    }
  }

  private userByEmail(email: string, provider: string): AuthUser {
    let user = this.users.get(email);
    if (!user) {
      const now = new Date().toISOString();
      user = {
        id: randomUUID(),
        aud: "authenticated",
        role: "authenticated",
        email,
        email_confirmed_at: now,
        created_at: now,
        app_metadata: { provider, providers: [provider] },
        user_metadata: {},
      };
      this.users.set(email, user);
    }
    return user;
  }
}

export function bearer(header: string | undefined): string | undefined {
  return header?.startsWith("Bearer ") ? header.slice("Bearer ".length) : undefined;
}

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

export function allowedRedirect(address: string, extraOrigins: readonly string[]): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.username || url.password) return false;
  if (url.protocol === "quillmoor:") return true;
  if (url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname)) return true;
  return extraOrigins.includes(url.origin);
}

function normaliseEmail(value: unknown): string {
  const email = text(value, "email").trim().toLowerCase();
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email))
    throw authError(400, "email_address_invalid", "Email address is invalid");
  return email;
}

function challengeOf(body: Record<string, unknown>): EmailCode["challenge"] {
  return typeof body.code_challenge === "string" && body.code_challenge
    ? {
        value: body.code_challenge,
        method: typeof body.code_challenge_method === "string" ? body.code_challenge_method : "plain",
      }
    : undefined;
}

function challengeMatches(challenge: { value: string; method: string }, verifier: string): boolean {
  const derived =
    challenge.method.toLowerCase() === "s256"
      ? createHash("sha256").update(verifier).digest("base64url")
      : verifier;
  return derived === challenge.value;
}
