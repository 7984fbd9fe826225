// A run's server-sent event stream: stored events after `since`, then live ones, with comment pings.
import type { ServerResponse } from "node:http";
import type { RunEventEnvelope } from "./records.ts";
import type { StoredRun } from "./store.ts";

const PING_MS = 15_000;

function message(envelope: RunEventEnvelope): string {
  return `event: ${envelope.event.type}\ndata: ${JSON.stringify(envelope)}\n\n`;
}

/** The event streams open right now. */
export class OpenStreams {
  private readonly open = new Set<ServerResponse>();

  add(res: ServerResponse): void {
    this.open.add(res);
    res.on("close", () => this.open.delete(res));
  }

  /** Cuts every stream as a dropped connection would; the runs go on. */
  dropAll(): number {
    const count = this.open.size;
    for (const res of this.open) res.destroy();
    this.open.clear();
    return count;
  }
}

/**
 * Streams a run to one client. The stream stays open after the run ends: the client closes it
 * on the terminal state, and closing it here would only make the browser reconnect.
 */
export function streamRun(
  run: StoredRun,
  since: number,
  res: ServerResponse,
  streams: OpenStreams,
  pingMs = PING_MS,
): void {
  streams.add(res);
  res.writeHead(200, {
    "content-type": "text/event-stream; charset=utf-8",
    "cache-control": "no-cache, no-transform",
    connection: "keep-alive",
    "x-accel-buffering": "no",
  });
  res.write(": stream open\n\n");
  let last = since;
  const send = (envelope: RunEventEnvelope) => {
    if (envelope.seq <= last) return;
    last = envelope.seq;
    if (!res.destroyed) res.write(message(envelope));
  };
  for (const envelope of run.events) send(envelope);
  run.listeners.add(send);
  const ping = setInterval(() => {
    if (!res.destroyed) res.write(": ping\n\n");
  }, pingMs);
  res.on("close", () => {
    clearInterval(ping);
    run.listeners.delete(send);
  });
}
