// The take's sound: project audio files placed as clips, their editors, and playback in step with
// the playhead.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { api } from "../../agent";
import { isDesktopApp } from "../../agent/connection";
import { assetKeys } from "../../agent/assets";
import { ConnectedServicesPicker } from "../../runs/projectMemory";
import { openDialog } from "../../shell/dialogs";
import type { MotionDocument } from "../document";
import type { MotionEdit } from "../edits";
import type { LoopRange } from "../audio/AudioPlayback";
import { AudioClipEditor } from "../audio/AudioClipEditor";
import { DecodedAudioCache, type HeldAudio } from "../audio/decodedAudioCache";
import { clipAtPlayhead, takeChangedMessage } from "../audio/newClip";
import { useTakeAudio } from "../audio/useTakeAudio";
import type { Playhead } from "./takeStore";
import { buttonClass, fieldClass, noteClass, sectionClass } from "./styles";
import { messageOf } from "../../ui/errorMessage";

export interface AudioPanelProps {
  projectId: string;
  document: MotionDocument;
  /** Read when a clip is added; the clips' marks and playback hear it on their own. */
  playhead: Playhead;
  playing: boolean;
  loopRange?: LoopRange;
  locked: boolean;
  onEdit: (edit: MotionEdit) => void;
  onError: (message: string) => void;
}

const assetRefreshMs = 5000;
const audioExtensions = ["wav", "mp3", "ogg", "m4a", "aac", "flac", "webm"];

export function AudioPanel(props: AudioPanelProps) {
  const { projectId, document, playhead, locked, onEdit } = props;
  const client = useQueryClient();
  const clips = document.audio ?? [];
  // One decode per file between adding it and the panel's playback and waveform.
  const [cache] = useState(() => new DecodedAudioCache());
  const { waveforms, audioError, retry } = useTakeAudio(props, cache);
  // After the playback's own cleanup has let go of its sources: nothing outlives the panel.
  useEffect(() => () => cache.dropIdle(), [cache]);
  const assets = useQuery({
    queryKey: assetKeys.assets(projectId),
    queryFn: () => api.assets.list(projectId),
    refetchInterval: assetRefreshMs,
  });
  const audioFiles = (assets.data?.assets ?? [])
    .filter(({ kind }) => kind === "audio")
    .map(({ path }) => path);
  const [chosen, setChosen] = useState("");
  const [reading, setReading] = useState(false);
  const [importing, setImporting] = useState(false);
  const [addError, setAddError] = useState<string>();
  const [importError, setImportError] = useState<string>();
  // The latest take and lock, for an add that finishes after them.
  const latest = useRef({ document, locked });
  useLayoutEffect(() => {
    latest.current = { document, locked };
  });

  const addAtPlayhead = async () => {
    const remembered = document;
    setReading(true);
    setAddError(undefined);
    const context = new AudioContext();
    let audio: HeldAudio | undefined;
    try {
      audio = await cache.decode(context, chosen, (path, maxBytes) =>
        api.assets.rawBytes(projectId, path, undefined, maxBytes),
      );
      const clip = clipAtPlayhead(remembered, playhead.frame(), chosen, audio.buffer.duration);
      if (latest.current.locked || latest.current.document !== remembered)
        throw new Error(takeChangedMessage);
      onEdit({ type: "audio", clip });
    } catch (error) {
      setAddError(messageOf(error));
    } finally {
      // Kept a while after release, for the panel to take over once the clip is in the take.
      audio?.release();
      void context.close().catch(() => {});
      setReading(false);
    }
  };

  const importAudio = async () => {
    setImporting(true);
    setImportError(undefined);
    try {
      const picked = await openDialog({
        title: "Add audio to this project",
        filters: [{ name: "Audio", extensions: audioExtensions }],
      });
      if (typeof picked !== "string") return;
      const { path } = await api.assets.add(projectId, picked);
      await client.invalidateQueries({ queryKey: assetKeys.assets(projectId) });
      setChosen(path);
    } catch (error) {
      setImportError(messageOf(error));
    } finally {
      setImporting(false);
    }
  };

  const shownError =
    audioError ?? (assets.error ? messageOf(assets.error) : undefined) ?? importError ?? addError;

  return (
    <section aria-label="Audio tracks" className={sectionClass}>
      <h3 className="font-semibold text-neutral-200">Sound</h3>
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="Project audio file"
          className={fieldClass}
          value={chosen}
          disabled={locked}
          onChange={(event) => setChosen(event.target.value)}
        >
          <option value="">Choose project audio…</option>
          {audioFiles.map((path) => (
            <option key={path} value={path}>
              {path}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={buttonClass}
          disabled={locked || chosen === "" || reading}
          onClick={() => void addAtPlayhead()}
        >
          {reading ? "Reading audio…" : "Add at playhead"}
        </button>
        {isDesktopApp() && (
          <button
            type="button"
            className={buttonClass}
            disabled={locked || importing}
            onClick={() => void importAudio()}
          >
            Import audio
          </button>
        )}
      </div>
      {clips.length === 0 && (
        <p className={noteClass}>
          Add music, narration or sound effects. Each clip keeps its original file; trim and fade it here.
        </p>
      )}
      {clips.map((clip) => (
        <AudioClipEditor
          key={clip.id}
          clip={clip}
          waveform={waveforms.get(clip.source)}
          document={document}
          playhead={playhead}
          locked={locked}
          onChange={(changed) => onEdit({ type: "audio", clip: changed })}
          onRemove={() => onEdit({ type: "remove-audio", id: clip.id })}
        />
      ))}
      {shownError && (
        <p role="alert" className="text-red-400">
          {shownError}
          {audioError && (
            <button type="button" className={`${buttonClass} ml-2`} onClick={retry}>
              Retry audio
            </button>
          )}
        </p>
      )}
      <details>
        <summary>Create sound with connected apps</summary>
        <p className={noteClass}>
          Connect ElevenLabs in Settings → Connected services, then add it to this project. Ask the agent for
          narration or sound effects and to save the audio in the project. Service calls use the existing
          approval and billing flow. Once saved, choose the file above.
        </p>
        <ConnectedServicesPicker projectId={projectId} />
      </details>
    </section>
  );
}
