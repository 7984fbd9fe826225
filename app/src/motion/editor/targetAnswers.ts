// The preview answers the object-list request every second. With thousands of objects, reading
// an unchanged list again and handing it to the editor would keep the page's thread busy and
// redraw everything that depends on the list, so each answer is first compared with the last.
import type { OutsideRecord } from "../../agent/outside";
import { sameData } from "../sameData";
import { readMotionTargets, type MotionTarget } from "./motionBridge";

export type TargetsAnswer =
  /** A list the editor has not seen: it replaces the object list. */
  | { kind: "changed"; targets: MotionTarget[] }
  /** The list the editor already holds, sent again or named by its revision. */
  | { kind: "same" }
  /** Neither a list nor the revision of the held one. */
  | { kind: "ignored" };

export interface TargetAnswers {
  /** The preview's revision of the held list, named in the next request; absent when unknown. */
  revision(): string | undefined;
  read(fields: OutsideRecord): TargetsAnswer;
}

/**
 * Keeps the last list the preview sent. A preview that gives its list a revision may answer a
 * request naming that revision with the revision alone; one that does not sends the list each
 * time, and an equal list is recognised without reading it again.
 */
export function targetAnswers(): TargetAnswers {
  let held: { raw: unknown[]; revision: string | undefined } | null = null;
  return {
    revision: () => held?.revision,
    read(fields) {
      const raw = fields.value("targets");
      const revision = fields.text("revision");
      if (!Array.isArray(raw)) {
        const named = held !== null && revision !== undefined && revision === held.revision;
        return named ? { kind: "same" } : { kind: "ignored" };
      }
      if (held !== null && sameData(held.raw, raw)) {
        held.revision = revision;
        return { kind: "same" };
      }
      const targets = readMotionTargets(fields) ?? [];
      held = { raw, revision };
      return { kind: "changed", targets };
    },
  };
}
