// The audition's clip clock: which clip is chosen, where it stands and whether it plays, kept apart
// from the frame loop so that every frame can show the pose at exactly that time.
import { LoopOnce, type AnimationAction, type AnimationClip, type AnimationMixer } from "three";

export interface ClipPlayback {
  readonly playing: boolean;
  readonly clip: number | null;
  readonly time: number;
  /** Of the chosen clip; 0 without one. */
  duration(): number;
  /** Starts the clip: a different one from 0, the same one where it stands or, at its end, from 0.
   * Answers false for an index that names no clip. */
  play(index: number): boolean;
  pause(): void;
  /** Stops and moves to the time, held within the clip; answers false without a chosen clip. */
  seek(seconds: number): boolean;
  /** Moves on by the elapsed seconds while playing, stopping at the clip's end. */
  advance(seconds: number): void;
  /** Stops every action and forgets the clip, which gives the model back its own pose. */
  reset(): void;
  /** Poses the model at the current time. */
  show(): void;
}

export function clipPlayback(mixer: AnimationMixer, clips: readonly AnimationClip[]): ClipPlayback {
  let playing = false;
  let clip: number | null = null;
  let action: AnimationAction | null = null;
  let time = 0;
  const duration = () => (clip === null ? 0 : clips[clip].duration);
  const stopActions = () => {
    mixer.stopAllAction();
    action = null;
  };
  return {
    get playing() {
      return playing;
    },
    get clip() {
      return clip;
    },
    get time() {
      return time;
    },
    duration,
    play(index) {
      const chosen = clips[index];
      if (!chosen) return false;
      if (index !== clip) {
        stopActions();
        clip = index;
        time = 0;
      } else if (time >= chosen.duration) {
        time = 0;
      }
      if (!action) {
        action = mixer.clipAction(chosen);
        action.setLoop(LoopOnce, 1);
        action.clampWhenFinished = true;
        action.play();
      }
      playing = true;
      return true;
    },
    pause() {
      playing = false;
    },
    seek(seconds) {
      if (clip === null) return false;
      playing = false;
      time = Math.min(duration(), Math.max(0, seconds));
      return true;
    },
    advance(seconds) {
      if (!playing || clip === null) return;
      time = Math.min(duration(), time + Math.max(0, seconds));
      if (time >= duration()) playing = false;
    },
    reset() {
      playing = false;
      stopActions();
      clip = null;
      time = 0;
      mixer.setTime(0);
    },
    show() {
      // A play-once action that reached its end pauses itself, and a paused action no longer
      // moves with the mixer's time: it would show its first pose from then on.
      if (action) {
        action.paused = false;
        action.enabled = true;
      }
      mixer.setTime(time);
    },
  };
}
