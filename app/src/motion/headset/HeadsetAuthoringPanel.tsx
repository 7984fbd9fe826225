// Editing the open take from a headset: a short-lived link with its QR code, and the editor's state
// pushed to it ten times a second while the headset's commands come back in the answers.
import QRCode from "qrcode";
import { useEffect, useRef, useState } from "react";
import { api } from "../../agent";
import { ErrorLine } from "../ErrorLine";
import type { MotionPanelInfo } from "../editor/motionBridge";
import { buttonClass, noteClass, sectionClass } from "../editor/styles";
import type { ShotSample, TrackSample } from "../sampling";
import { HeadsetLink, idleView, type HeadsetCalls, type HeadsetView } from "./headsetLink";

export interface HeadsetAuthoringPanelProps {
  projectId: string;
  path: string;
  state: { samples: TrackSample[]; shot: ShotSample | null; info: MotionPanelInfo };
  onIntent: (intent: unknown) => void;
}

const qrOptions = { width: 180, margin: 2 };

function agentCalls(projectId: string, path: string): HeadsetCalls {
  return {
    start: () => api.motion.startHeadset(projectId, path),
    sync: (session, state) => api.motion.syncHeadset(projectId, session, state),
    stop: (session) => api.motion.stopHeadset(projectId, session),
    qr: (url) => QRCode.toDataURL(url, qrOptions),
  };
}

function expiryText(expiresAt: string | undefined): string {
  const at = expiresAt === undefined ? NaN : Date.parse(expiresAt);
  if (Number.isNaN(at)) return "Editing link active.";
  const time = new Date(at).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
  return `Editing link active until ${time}.`;
}

export function HeadsetAuthoringPanel({ projectId, path, state, onIntent }: HeadsetAuthoringPanelProps) {
  const [view, setView] = useState<HeadsetView>(idleView);
  // Read at each push, so every push carries the editor's latest state and intent handler.
  const latest = useRef({ state, onIntent });
  useEffect(() => {
    latest.current = { state, onIntent };
  });
  // The intents of one answer are taken one per render, so each is read against the editor as the
  // one before it left it: a key then a save in one answer saves the key. Those still waiting when
  // their session ends are dropped with it.
  const intents = useRef<{ intent: unknown; live: () => boolean }[]>([]);
  const [intentTurn, setIntentTurn] = useState(0);
  useEffect(() => {
    const next = intents.current.shift();
    if (next === undefined) return;
    if (next.live()) {
      try {
        latest.current.onIntent(next.intent);
      } catch {
        // Dropped, as the editor drops any command whose conditions fail.
      }
    }
    if (intents.current.length > 0) setIntentTurn((turn) => turn + 1);
  }, [intentTurn]);
  const link = useRef<HeadsetLink | null>(null);
  // Made on first use; the panel going away ends whatever it started.
  const headsetLink = () =>
    (link.current ??= new HeadsetLink(
      agentCalls(projectId, path),
      () => latest.current.state,
      (intent, live) => {
        intents.current.push({ intent, live });
        setIntentTurn((turn) => turn + 1);
      },
      setView,
    ));
  useEffect(() => () => link.current?.dispose(), []);

  const { session, qr, connecting, error } = view;
  return (
    <section aria-label="Headset authoring" className={sectionClass}>
      <h3 className="font-semibold">Headset editing</h3>
      <p className={noteClass}>
        Keep this take open on desktop. The headset can pose objects, capture shots and save through this
        editor.
      </p>
      {session === null ? (
        <button
          type="button"
          className={buttonClass}
          disabled={connecting}
          onClick={() => void headsetLink().connect()}
        >
          {connecting ? "Connecting…" : "Connect headset"}
        </button>
      ) : (
        <>
          <p role="status">{expiryText(session.expiresAt)}</p>
          {qr !== null && (
            <img src={qr} width={180} height={180} alt="QR code for this take's headset editing session" />
          )}
          <a href={session.url} target="_blank" rel="noreferrer noopener" className="underline">
            Open headset editing link
          </a>
          <button type="button" className={buttonClass} onClick={() => headsetLink().disconnect()}>
            Disconnect headset editing
          </button>
          <p className={noteClass}>
            Use the same Wi-Fi. The headset may ask you to accept the local preview certificate. Anyone with
            this link can edit this take until it expires or you disconnect.
          </p>
        </>
      )}
      <ErrorLine error={error} />
    </section>
  );
}
