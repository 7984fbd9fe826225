// A check result kept with the take it was made from and a fingerprint of the inputs: it counts
// only while both are unchanged, so applying never uses a result made for other settings.
import type { MotionDocument } from "./document";

export interface KeptCheck<T> {
  document: MotionDocument;
  fingerprint: string;
  result: T;
}

export function inputFingerprint(inputs: unknown): string {
  return JSON.stringify(inputs);
}

export function keptCheckCounts<T>(
  kept: KeptCheck<T> | null,
  document: MotionDocument,
  fingerprint: string,
): kept is KeptCheck<T> {
  return kept !== null && kept.document === document && kept.fingerprint === fingerprint;
}
