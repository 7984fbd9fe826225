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
 * The lines to speak for events not seen before. Events are seen only while replies are spoken:
 * those that came while they were off are spoken once they are on again.
 */
export function newSpokenLines(
  events: readonly RunEventEnvelope[],
  seen: Set<string>,
  speakReplies: boolean,
): string[] {
  if (!speakReplies) return [];
  const lines: string[] = [];
  for (const envelope of events) {
    const key = eventKey(envelope);
    if (seen.has(key)) continue;
    seen.add(key);
    const line = spokenLine(envelope.event);
    if (line) lines.push(line);
  }
  return lines;
}
