// The channel between the workspace and the preview frame: window messages in one envelope. The
// frame is re-created on every reload, so senders and listeners read its current window each time
// and never keep one.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { outside, type OutsideRecord } from "../agent/outside";

export const previewMessageType = "quillmoor-xr";

/** One message; further fields sit beside `type` and `op`. */
export interface PreviewBridgeMessage {
  type: typeof previewMessageType;
  op: string;
  [field: string]: unknown;
}

/** The frame as components hold it: by reference, read at the moment of use. */
export type PreviewFrameRef = RefObject<HTMLIFrameElement | null>;

/** Posts an op to the frame's current window; without a frame or window nothing happens. */
export function postToPreview(
  frame: HTMLIFrameElement | null | undefined,
  op: string,
  fields: Record<string, unknown> = {},
  targetOrigin = "*",
): void {
  const target = frame?.contentWindow;
  if (!target) return;
  const message: PreviewBridgeMessage = { ...fields, type: previewMessageType, op };
  target.postMessage(message, targetOrigin);
}

/** A received message: its op and its fields, each read by type (a wrong type reads as absent). */
export interface PreviewMessage {
  op: string;
  fields: OutsideRecord;
}

/**
 * The message from the frame's current window, or null for anything else: another window (the
 * page itself, another frame, a frame that was replaced), another `type`, or an op that is no text.
 */
export function readPreviewMessage(
  event: MessageEvent,
  frame: HTMLIFrameElement | null | undefined,
): PreviewMessage | null {
  const source = frame?.contentWindow;
  if (!source || event.source !== source) return null;
  const fields = outside(event.data);
  if (fields.value("type") !== previewMessageType) return null;
  const op = fields.text("op");
  return op === undefined ? null : { op, fields };
}

/** Hears the frame's messages while mounted; every listener sees every message. */
export function usePreviewMessages(
  frame: PreviewFrameRef,
  onMessage: (message: PreviewMessage) => void,
  enabled = true,
  read: (event: MessageEvent, frame: HTMLIFrameElement | null) => PreviewMessage | null = readPreviewMessage,
): void {
  const latest = useRef(onMessage);
  useLayoutEffect(() => {
    latest.current = onMessage;
  });
  useEffect(() => {
    if (!enabled) return;
    const listener = (event: MessageEvent) => {
      const message = read(event, frame.current);
      if (message) latest.current(message);
    };
    window.addEventListener("message", listener);
    return () => window.removeEventListener("message", listener);
  }, [frame, enabled, read]);
}

/** The origin of the frame's `src` address; null without one that has a real origin. */
export function frameOrigin(frame: HTMLIFrameElement | null | undefined): string | null {
  const src = frame?.src;
  if (!src) return null;
  // Playback posts on every display frame; the address rarely changes.
  const base = window.location.href;
  if (lastOrigin?.src === src && lastOrigin.base === base) return lastOrigin.origin;
  let origin: string | null;
  try {
    origin = new URL(src, base).origin;
  } catch {
    origin = null;
  }
  lastOrigin = { src, base, origin: origin === "null" ? null : origin };
  return lastOrigin.origin;
}

let lastOrigin: { src: string; base: string; origin: string | null } | null = null;

/** Posts an op only to the frame's own origin, so a frame that navigated elsewhere hears nothing. */
export function postToPreviewOrigin(
  frame: HTMLIFrameElement | null | undefined,
  op: string,
  fields: Record<string, unknown> = {},
): void {
  const origin = frameOrigin(frame);
  if (origin !== null) postToPreview(frame, op, fields, origin);
}

/** As `readPreviewMessage`, and only when the message also comes from the frame's own origin. */
export function readPreviewOriginMessage(
  event: MessageEvent,
  frame: HTMLIFrameElement | null | undefined,
): PreviewMessage | null {
  const origin = frameOrigin(frame);
  if (origin === null || event.origin !== origin) return null;
  return readPreviewMessage(event, frame);
}
