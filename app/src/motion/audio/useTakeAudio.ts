// The take's audio sources decoded once per set of paths, shared by playback and the waveforms,
// and playback kept in step with the editor.
import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../agent";
import type { AudioClip, MotionDocument } from "../document";
import { AudioPlayback, type LoopRange } from "./AudioPlayback";
import { decodeProjectAudio } from "./decodeProjectAudio";
import { decodedTally } from "./limits";
import { waveformPeaks, type WaveformInfo } from "./waveformPeaks";

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function sourceKey(clips: readonly AudioClip[]): string {
  return JSON.stringify([...new Set(clips.map(({ source }) => source))].sort());
}

export interface TakeAudioInputs {
  projectId: string;
  document: MotionDocument;
  frame: number;
  playing: boolean;
  loopRange?: LoopRange;
  onError: (message: string) => void;
}

export function useTakeAudio({ projectId, document, frame, playing, loopRange, onError }: TakeAudioInputs) {
  const key = sourceKey(document.audio ?? []);
  const [attempt, setAttempt] = useState(0);
  const [waveforms, setWaveforms] = useState<ReadonlyMap<string, WaveformInfo>>(new Map());
  const [audioError, setAudioError] = useState<string>();
  const playback = useRef<AudioPlayback | null>(null);
  const errorSink = useRef(onError);
  useEffect(() => {
    errorSink.current = onError;
  });

  useEffect(() => {
    const paths: string[] = JSON.parse(key) as string[];
    if (paths.length === 0) return;
    let abandoned = false;
    const context = new AudioContext();
    const next = new AudioPlayback(context);
    playback.current = next;
    void (async () => {
      const count = decodedTally();
      const found = new Map<string, WaveformInfo>();
      try {
        for (const path of paths) {
          if (abandoned) return;
          const buffer = await decodeProjectAudio(context, path, (file, maxBytes) =>
            api.assets.raw(projectId, file, undefined, maxBytes),
          );
          if (abandoned) return;
          count(buffer);
          next.sources.set(path, buffer);
          found.set(path, { peaks: waveformPeaks(buffer), duration: buffer.duration });
        }
        setWaveforms(found);
        // A play pressed while the sources were loading failed; now they are there.
        setAudioError(undefined);
      } catch (error) {
        if (!abandoned) setAudioError(messageOf(error));
      }
    })();
    return () => {
      abandoned = true;
      if (playback.current === next) playback.current = null;
      next.stop();
      void context.close().catch(() => {});
    };
  }, [key, attempt, projectId]);

  useEffect(() => {
    if (audioError !== undefined) {
      if (playing) errorSink.current(audioError);
      return;
    }
    playback.current?.sync(document, frame, playing, loopRange).catch((error: unknown) => {
      const message = messageOf(error);
      setAudioError(message);
      errorSink.current(message);
    });
  }, [document, frame, playing, loopRange, waveforms, audioError]);

  const retry = useMemo(
    () => () => {
      setAudioError(undefined);
      setAttempt((value) => value + 1);
    },
    [],
  );
  return { waveforms, audioError, retry };
}
