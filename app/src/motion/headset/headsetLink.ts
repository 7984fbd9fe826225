import { messageOf } from "../../ui/errorMessage";
// The desktop's end of a headset editing session. A generation number settles races between a
// connect still under way and a newer connect or the panel going away; each live session has its
// own ended flag, so answers that arrive after it ended are dropped; and one push at a time is in
// flight, however slowly the agent answers.

export interface StartedSession {
  id: string;
  url: string;
  expiresAt?: string;
}

export interface HeadsetCalls {
  start: () => Promise<{ id?: string; url?: string; expiresAt?: string }>;
  /** Sends the state and answers the session's queued intents. */
  sync: (session: string, state: unknown) => Promise<unknown[]>;
  stop: (session: string) => Promise<unknown>;
  qr: (url: string) => Promise<string>;
}

export interface HeadsetView {
  session: StartedSession | null;
  qr: string | null;
  connecting: boolean;
  error: string | null;
}

export const pushInterval = 100;

export const idleView: HeadsetView = { session: null, qr: null, connecting: false, error: null };

interface Live {
  session: StartedSession;
  ended: boolean;
  inFlight: boolean;
  timer: ReturnType<typeof setInterval> | undefined;
}

export class HeadsetLink {
  private generation = 0;
  private live: Live | null = null;
  private view: HeadsetView = idleView;

  constructor(
    private readonly calls: HeadsetCalls,
    /** The editor's state at the moment of sending. */
    private readonly currentState: () => unknown,
    /** `live` tells, whenever asked, whether the session the intent came from is still live. */
    private readonly onIntent: (intent: unknown, live: () => boolean) => void,
    private readonly onView: (view: HeadsetView) => void,
  ) {}

  async connect(): Promise<void> {
    const mine = ++this.generation;
    this.show({ connecting: true, error: null });
    let started: string | undefined;
    try {
      const answer = await this.calls.start();
      started = answer.id;
      if (mine !== this.generation) return;
      if (answer.id === undefined || answer.url === undefined) {
        throw new Error("The agent did not answer with a headset editing link.");
      }
      const session: StartedSession = { id: answer.id, url: answer.url, expiresAt: answer.expiresAt };
      const qr = await this.calls.qr(session.url);
      if (mine !== this.generation) return;
      this.goLive(session, qr);
      started = undefined;
    } catch (error) {
      if (mine === this.generation) this.show({ error: messageOf(error) });
    } finally {
      // A session that did not become live is never left running.
      if (started !== undefined) this.stopQuietly(started);
      if (mine === this.generation) this.show({ connecting: false });
    }
  }

  /** Ends the live session, if any. */
  disconnect(): void {
    if (this.live) this.end(this.live);
  }

  /** The panel went away: connects under way end quietly and a live session stops. */
  dispose(): void {
    this.generation++;
    this.disconnect();
  }

  private goLive(session: StartedSession, qr: string) {
    const live: Live = { session, ended: false, inFlight: false, timer: undefined };
    this.live = live;
    this.show({ session, qr });
    this.push(live);
    live.timer = setInterval(() => this.push(live), pushInterval);
  }

  private push(live: Live) {
    if (live.ended || live.inFlight) return;
    live.inFlight = true;
    this.calls
      .sync(live.session.id, this.currentState())
      .then(
        (intents) => {
          for (const intent of intents) {
            if (live.ended) return;
            this.deliver(intent, () => !live.ended);
          }
        },
        (error: unknown) => {
          if (live.ended) return;
          this.end(live);
          this.show({ error: messageOf(error) });
        },
      )
      .finally(() => {
        live.inFlight = false;
      });
  }

  /** An intent the editor cannot read is dropped; it never stops the ones after it nor the pushes. */
  private deliver(intent: unknown, live: () => boolean) {
    try {
      this.onIntent(intent, live);
    } catch {
      // Dropped, as the editor drops any command whose conditions fail.
    }
  }

  private end(live: Live) {
    if (live.ended) return;
    live.ended = true;
    clearInterval(live.timer);
    if (this.live === live) this.live = null;
    this.stopQuietly(live.session.id);
    this.show({ session: null, qr: null });
  }

  private stopQuietly(id: string) {
    this.calls.stop(id).catch(() => undefined);
  }

  private show(change: Partial<HeadsetView>) {
    this.view = { ...this.view, ...change };
    this.onView(this.view);
  }
}
