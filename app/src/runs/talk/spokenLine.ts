// The sentence spoken for a run event, shared by talk mode and the headset.
import type { RunEvent, RunEventEnvelope } from "../../agent/runs";
import { userEchoPrefix } from "../../agent/runs";
import { speechText } from "./speechText";

export const approvalLine = "I need your OK before I go on. It's on the screen.";

export function spokenLine(event: RunEvent): string | null {
  switch (event.type) {
    case "text": {
      if (event.text === undefined || event.text.startsWith(userEchoPrefix.trimEnd())) return null;
      return speechText(event.text) || null;
    }
    case "approval_required":
      return approvalLine;
    case "completion":
      return event.status === "failure" ? speechText(`That did not work. ${event.summary ?? ""}`, 200) : null;
    case "error":
      return speechText(`Something went wrong. ${event.message ?? ""}`, 200);
    default:
      return null;
  }
}

/** Identifies an event among those already spoken. */
export const eventKey = (envelope: RunEventEnvelope): string =>
  `${envelope.runId}:${envelope.seq}:${envelope.ts}`;

/**
 * The lines to speak for events not seen before. Every new event counts as seen, spoken or not,
 * so turning replies on later does not read out old ones.
 */
export function newSpokenLines(
  events: readonly RunEventEnvelope[],
  seen: Set<string>,
  speakReplies: boolean,
): string[] {
  const lines: string[] = [];
  for (const envelope of events) {
    const key = eventKey(envelope);
    if (seen.has(key)) continue;
    seen.add(key);
    const line = speakReplies ? spokenLine(envelope.event) : null;
    if (line) lines.push(line);
  }
  return lines;
}
