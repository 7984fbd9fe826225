// Starts the hosted stand-in (the maker's web API and the sign-in service) in-process.
import { closeServer, listenLoopback } from "../lib/http.ts";
import { createHostedServer } from "./server.ts";
import type { HostedOptions } from "./options.ts";
import type { HostedFailure } from "./context.ts";
import type { HostedInbox } from "./records.ts";
import type { ScriptedAnswer, ScriptedRoute } from "./scripted.ts";
import type { RecordedRequest } from "./server.ts";

export type { HostedOptions } from "./options.ts";
export type { RecordedRequest } from "./server.ts";
export { DEV_PUBLISHABLE_KEY } from "./options.ts";
export type { ScriptedAnswer, ScriptedRoute } from "./scripted.ts";

export interface RunningHosted {
  port: number;
  url: string;
  /** The key the sign-in client must send as `apikey`. */
  publishableKey: string;
  /** What the web API received (run summaries, ratings, feedback, error reports). */
  inbox: HostedInbox;
  /** Every request received so far, in order: method, path and headers. */
  requests: RecordedRequest[];
  /** Makes POST /api/agent/v1/key fail with the status and message given; null answers keys again. */
  failAgentKey(failure: HostedFailure | null): void;
  /**
   * Scripts the answer of POST /api/telemetry, /api/feedback, /api/errors or GET
   * /api/experiments/assignment, or of any request named by method and path ("GET /api/community"):
   * a refusal, a delay, or both; null answers normally again.
   */
  scriptAnswer(route: ScriptedRoute, answer: ScriptedAnswer | null): void;
  close(): Promise<void>;
}

export async function startHosted(options: HostedOptions = {}): Promise<RunningHosted> {
  const hosted = createHostedServer(options);
  const port = await listenLoopback(hosted.server, options.port ?? 0);
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    publishableKey: hosted.publishableKey,
    inbox: hosted.inbox,
    requests: hosted.requests,
    failAgentKey: (failure) => {
      hosted.failures.agentKey = failure;
    },
    scriptAnswer: (route, answer) => hosted.scripted.set(route, answer),
    close: () => closeServer(hosted.server),
  };
}
