// The take's audio sources decoded once per set of paths, shared by playback and the waveforms,
// and playback kept in step with the editor.
import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../agent";
import type { Playhead } from "../editor/takeStore";
import type { AudioClip, MotionDocument } from "../document";
import { AudioPlayback, type LoopRange } from "./AudioPlayback";
import type { DecodedAudioCache, HeldAudio } from "./decodedAudioCache";
import { decodedTally } from "./limits";
import { waveformPeaks, type WaveformInfo } from "./waveformPeaks";
import { messageOf } from "../../ui/errorMessage";

function sourceKey(clips: readonly AudioClip[]): string {
  return JSON.stringify([...new Set(clips.map(({ source }) => source))].sort());
}

export interface TakeAudioInputs {
  projectId: string;
  document: MotionDocument;
  /** Heard on its own: playback follows each frame without the panel drawing again. */
  playhead: Playhead;
  playing: boolean;
  loopRange?: LoopRange;
  onError: (message: string) => void;
}

/** `cache` holds the decoded sources while they are the take's, and hands over decodes made elsewhere. */
export function useTakeAudio(
  { projectId, document, playhead, playing, loopRange, onError }: TakeAudioInputs,
  cache: DecodedAudioCache,
) {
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
    const held: HeldAudio[] = [];
    void (async () => {
      const count = decodedTally();
      const found = new Map<string, WaveformInfo>();
      try {
        for (const path of paths) {
          if (abandoned) return;
          const audio = await cache.decode(context, path, (file, maxBytes) =>
            api.assets.rawBytes(projectId, file, undefined, maxBytes),
          );
          if (abandoned) {
            audio.release();
            return;
          }
          held.push(audio);
          const { buffer } = audio;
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
      next.sources.clear();
      for (const audio of held) audio.release();
      void context.close().catch(() => {});
    };
  }, [key, attempt, projectId, cache]);

  useEffect(() => {
    if (audioError !== undefined) {
      if (playing) errorSink.current(audioError);
      return;
    }
    const sync = () =>
      playback.current?.sync(document, playhead.frame(), playing, loopRange).catch((error: unknown) => {
        const message = messageOf(error);
        setAudioError(message);
        errorSink.current(message);
      });
    sync();
    return playhead.subscribe(sync);
  }, [document, playhead, playing, loopRange, waveforms, audioError]);

  const retry = useMemo(
    () => () => {
      setAudioError(undefined);
      setAttempt((value) => value + 1);
    },
    [],
  );
  return { waveforms, audioError, retry };
}
