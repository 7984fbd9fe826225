// What got in the way, as the feedback dialog offers it, and the record it sends.
import type { AppFeedback } from "../../hosted/webApi";

export const feedbackBlockers = [
  { id: "setup", label: "Getting started" },
  { id: "ai-account", label: "Connecting an AI account" },
  { id: "result", label: "Not what I asked for" },
  { id: "errors", label: "Errors or crashes" },
  { id: "headset", label: "Getting it onto a headset" },
  { id: "slow", label: "Too slow" },
  { id: "cost", label: "Cost" },
  { id: "nothing", label: "Nothing, it works" },
] as const;

export interface FeedbackFields {
  building: string;
  blocked: string | null;
  message: string;
  mayReply: boolean;
  contact: string;
}

/** The record sent: empty parts left out, a contact address only from a signed-out user who may be answered. */
export function feedbackRecord(fields: FeedbackFields, signedIn: boolean): AppFeedback {
  const contact = fields.contact.trim();
  return {
    message: fields.message,
    ...(fields.building ? { building: fields.building } : {}),
    ...(fields.blocked ? { blocked: fields.blocked } : {}),
    mayReply: fields.mayReply,
    ...(!signedIn && fields.mayReply && contact ? { contact } : {}),
  };
}
