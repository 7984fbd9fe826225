// Headset editing sessions: the desktop pushes its editor state, the headset page queues commands,
// and each push answers the commands queued since the last one, in order. The link carries edit
// rights, so its secret is 128 random bits, differs from the session id (which appears in the
// agent's request paths and so in its log), and stops working once the session expired or stopped.
import { randomBytes } from "node:crypto";
import { HttpError } from "../lib/http.ts";

export interface HeadsetSettings {
  /** How long a session lives; ten minutes unless a test shortens it. */
  lifetimeMs: number;
  /** Test setting: every push waits this long before it answers. */
  answerDelayMs: number;
  /** Test setting: pushes after this many fail. */
  failAfterPushes?: number;
}

export interface HeadsetSession {
  id: string;
  secret: string;
  projectId: string;
  path: string;
  expiresAt: number;
  /** The desktop's last pushed state, as it was sent. */
  state: unknown;
  pushes: number;
  intents: unknown[];
}

export const defaultLifetimeMs = 10 * 60 * 1000;
export const endedText = "This headset editing session has expired or was disconnected.";

const newSecret = () => randomBytes(16).toString("hex");
const ended = () => new HttpError(404, endedText, "headset_session_ended");

export class HeadsetSessions {
  readonly settings: HeadsetSettings = { lifetimeMs: defaultLifetimeMs, answerDelayMs: 0 };
  /** Session ids of the desktop's stop calls, in order. */
  readonly stops: string[] = [];
  private readonly byId = new Map<string, HeadsetSession>();
  private readonly bySecret = new Map<string, HeadsetSession>();

  start(projectId: string, path: string): HeadsetSession {
    const session: HeadsetSession = {
      id: newSecret(),
      secret: newSecret(),
      projectId,
      path,
      expiresAt: Date.now() + this.settings.lifetimeMs,
      state: null,
      pushes: 0,
      intents: [],
    };
    this.byId.set(session.id, session);
    this.bySecret.set(session.secret, session);
    return session;
  }

  /** Keeps the state and answers the queued intents, in order. */
  async push(projectId: string, id: string, state: unknown): Promise<unknown[]> {
    const session = this.live(this.byId.get(id), projectId);
    const { answerDelayMs, failAfterPushes } = this.settings;
    if (answerDelayMs > 0) await new Promise((resolve) => setTimeout(resolve, answerDelayMs));
    this.live(this.byId.get(id), projectId);
    if (failAfterPushes !== undefined && session.pushes >= failAfterPushes) {
      throw new HttpError(503, "The headset editing session failed.");
    }
    session.pushes++;
    session.state = state;
    return session.intents.splice(0);
  }

  stop(projectId: string, id: string): void {
    // Every stop the desktop sends is recorded, also one for a session that already ended.
    this.stops.push(id);
    const session = this.byId.get(id);
    if (!session || session.projectId !== projectId) throw ended();
    this.forget(session);
  }

  /** The session a headset link names, while it lasts. */
  byLink(secret: string): HeadsetSession {
    return this.live(this.bySecret.get(secret));
  }

  queue(secret: string, intent: unknown): void {
    this.byLink(secret).intents.push(intent);
  }

  stopAll(): void {
    for (const session of [...this.byId.values()]) this.forget(session);
  }

  private live(session: HeadsetSession | undefined, projectId?: string): HeadsetSession {
    if (!session || (projectId !== undefined && session.projectId !== projectId)) throw ended();
    if (Date.now() >= session.expiresAt) {
      this.forget(session);
      throw ended();
    }
    return session;
  }

  private forget(session: HeadsetSession) {
    this.byId.delete(session.id);
    this.bySecret.delete(session.secret);
  }
}
