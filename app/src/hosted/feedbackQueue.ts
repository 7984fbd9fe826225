// Ratings of agent answers wait here until the web API has them. The switch does not govern them.
import { appVersion } from "./appVersion";
import { accessToken } from "./hostedClient";
import { hostedSettings } from "./hostedSettings";
import { readStoredList, writeStoredList } from "./storedList";

export const unsentFeedbackKey = "quillmoor.feedback.unsent";

const queueLimit = 50;

/** How a rating's delivery went. */
export type FeedbackDelivery = "sent" | "signed_out" | "failed";

type Rating = Record<string, unknown>;

/** The rated answer: the run id and the sequence number. */
function answerOf(entry: unknown): string {
  const rating = (entry ?? {}) as Rating;
  return `${String(rating.runId)}:${String(rating.targetSeq)}`;
}

/** Entries in the queue's own form, so that one read again compares equal to the one sent. */
function readQueue(): string[] {
  return readStoredList(unsentFeedbackKey).map((entry) => JSON.stringify(entry));
}

function writeQueue(entries: readonly string[]): void {
  writeStoredList(
    unsentFeedbackKey,
    entries.map((entry) => JSON.parse(entry) as unknown),
  );
}

// Entries another flush is delivering right now: each rating goes out once.
const inFlight = new Set<string>();

/** Posts one rating; false when it must wait for a later flush. */
async function deliver(entry: string, token: string): Promise<boolean> {
  try {
    const response = await fetch(`${hostedSettings.webApiBase}/api/feedback`, {
      method: "POST",
      headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
      body: entry,
    });
    // 400 and 422 are refusals for good: the rating must not block the ones after it.
    return response.ok || response.status === 400 || response.status === 422;
  } catch {
    return false;
  }
}

/** Removes the delivered entry itself: the head may by now be another one. */
function removeDelivered(entry: string): void {
  const queue = readQueue();
  const index = queue.indexOf(entry);
  if (index === -1) return;
  queue.splice(index, 1);
  writeQueue(queue);
}

export async function flushFeedback(): Promise<FeedbackDelivery> {
  const token = await accessToken().catch(() => null);
  if (!token) return readQueue().length > 0 ? "signed_out" : "sent";
  // What this flush delivered: storage that refuses the write keeps it in the queue, and it must not
  // be posted again and again.
  const delivered = new Set<string>();
  for (;;) {
    const entry = readQueue().find((queued) => !inFlight.has(queued) && !delivered.has(queued));
    if (entry === undefined) return "sent";
    inFlight.add(entry);
    try {
      if (!(await deliver(entry, token))) return "failed";
      delivered.add(entry);
      removeDelivered(entry);
    } finally {
      inFlight.delete(entry);
    }
  }
}

/** Queues a rating (the newest of an answer wins) and flushes the queue. */
export function queueFeedback(payload: unknown): Promise<FeedbackDelivery> {
  const answer = answerOf(payload);
  const queue = readQueue().filter((entry) => answerOf(JSON.parse(entry)) !== answer);
  queue.push(JSON.stringify({ ...(payload as Rating), appVersion }));
  writeQueue(queue.slice(-queueLimit));
  return flushFeedback();
}
