// Answers tests script for the web API's report routes: a refusal with a status and message, a
// delay before the normal answer, or both.
import { setTimeout as sleep } from "node:timers/promises";
import { HttpError } from "../lib/http.ts";

/** A named report route, or any request by its method and exact path ("POST /api/apps/x/like"). */
export type ScriptedRoute = "telemetry" | "feedback" | "errors" | "assignment" | `${string} /${string}`;

export interface ScriptedAnswer {
  /** Refuses with this status (400 and up); absent answers normally after the delay. */
  status?: number;
  /** The refusal's `error` text; default "scripted refusal". */
  message?: string;
  delayMs?: number;
}

export class ScriptedAnswers {
  private readonly answers = new Map<ScriptedRoute, ScriptedAnswer>();

  /** Scripts the route's answer; null answers normally again. */
  set(route: ScriptedRoute, answer: ScriptedAnswer | null): void {
    if (answer?.status !== undefined && (answer.status < 400 || answer.status > 599))
      throw new Error("a scripted status is a refusal from 400 to 599");
    if (answer) this.answers.set(route, { ...answer });
    else this.answers.delete(route);
  }

  /** Waits and refuses as scripted for the route; returns when the route should answer normally. */
  async apply(route: ScriptedRoute): Promise<void> {
    const answer = this.answers.get(route);
    if (!answer) return;
    if (answer.delayMs) await sleep(answer.delayMs);
    if (answer.status !== undefined) throw new HttpError(answer.status, answer.message ?? "scripted refusal");
  }
}
