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
): void {
  const latest = useRef(onMessage);
  useLayoutEffect(() => {
    latest.current = onMessage;
  });
  useEffect(() => {
    if (!enabled) return;
    const listener = (event: MessageEvent) => {
      const message = readPreviewMessage(event, frame.current);
      if (message) latest.current(message);
    };
    window.addEventListener("message", listener);
    return () => window.removeEventListener("message", listener);
  }, [frame, enabled]);
}
