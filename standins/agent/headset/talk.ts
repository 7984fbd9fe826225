// Talk sessions between a headset and the workspace: the headset's page hands over what it heard,
// the workspace collects it and hands back lines to say. A session nobody exchanges with ends.
import { randomUUID } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import { badRequest, HttpError, readBody, sendJson } from "../../lib/http.ts";
import type { LanShare } from "./lan.ts";
import { talkPage } from "./talk-page.ts";

interface TalkSession {
  id: string;
  projectId: string;
  share: LanShare;
  token: string;
  url: string;
  heard: string[];
  said: string[];
  idle: NodeJS.Timeout;
}

const TALK_TEXT_LIMIT = 2000;

function parseBody(text: string): { text?: unknown } {
  try {
    const body: unknown = JSON.parse(text || "{}");
    return typeof body === "object" && body !== null ? body : {};
  } catch {
    throw badRequest("the body must be JSON");
  }
}

export class HeadsetTalks {
  private readonly sessions = new Map<string, TalkSession>();

  constructor(private readonly idleMs: number) {}

  start(projectId: string, share: LanShare): { id: string; url: string } {
    const id = randomUUID();
    // Its own token: someone watching the preview cannot speak prompts.
    const { token, urls } = share.server.add((req, res, path) => this.serve(id, req, res, path));
    const session: TalkSession = {
      id,
      projectId,
      share,
      token,
      url: urls[0],
      heard: [],
      said: [],
      idle: this.idleTimer(id),
    };
    this.sessions.set(id, session);
    return { id, url: session.url };
  }

  /** Lines to say go to the headset; what it heard since the last exchange comes back. */
  exchange(projectId: string, id: string, say: string[]): { heard: string[] } {
    const session = this.find(projectId, id);
    clearTimeout(session.idle);
    session.idle = this.idleTimer(id);
    session.said.push(...say);
    return { heard: session.heard.splice(0) };
  }

  end(projectId: string, id: string): void {
    const session = this.sessions.get(id);
    if (session?.projectId === projectId) this.drop(session);
  }

  /** Ends every session of a project (its share stops). */
  endProject(projectId: string): void {
    for (const session of [...this.sessions.values()])
      if (session.projectId === projectId) this.drop(session);
  }

  endAll(): void {
    for (const session of [...this.sessions.values()]) this.drop(session);
  }

  private find(projectId: string, id: string): TalkSession {
    const session = this.sessions.get(id);
    if (!session || session.projectId !== projectId) throw new HttpError(404, "The talk session has ended.");
    return session;
  }

  private idleTimer(id: string): NodeJS.Timeout {
    const timer = setTimeout(() => {
      const session = this.sessions.get(id);
      if (session) this.drop(session);
    }, this.idleMs);
    timer.unref();
    return timer;
  }

  private drop(session: TalkSession): void {
    clearTimeout(session.idle);
    session.share.server.remove(session.token);
    this.sessions.delete(session.id);
  }

  private async serve(id: string, req: IncomingMessage, res: ServerResponse, path: string): Promise<void> {
    const session = this.sessions.get(id);
    if (!session) throw new HttpError(404, "not found");
    const url = new URL(path, "https://talk.invalid");
    if (req.method === "GET" && url.pathname === "/") {
      const page = talkPage(session.share.previewPath);
      res.writeHead(200, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
      return void res.end(page);
    }
    if (req.method === "GET" && url.pathname === "/said") {
      const after = Math.max(0, Number.parseInt(url.searchParams.get("after") ?? "0", 10) || 0);
      return sendJson(res, 200, { said: session.said.slice(after), next: session.said.length });
    }
    if (req.method === "POST" && url.pathname === "/heard") {
      const body = parseBody((await readBody(req, 16 * 1024)).toString("utf8"));
      if (typeof body.text !== "string" || !body.text.trim() || body.text.length > TALK_TEXT_LIMIT)
        throw badRequest("text must be a short text");
      session.heard.push(body.text.trim());
      res.writeHead(204);
      return void res.end();
    }
    throw new HttpError(404, "not found");
  }
}
