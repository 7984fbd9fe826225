// Speaks texts chunk by chunk; the next chunk's audio downloads while the current one plays.
import { playAudio, speak, type PlayingAudio } from "../../settings/voice";
import { chunkSpeech } from "./speechText";
import { messageOf } from "../../ui/errorMessage";

export class SpeechQueue {
  playing = false;
  private chunks: string[] = [];
  private loopSignal: AbortController | null = null;
  private current: PlayingAudio | null = null;

  constructor(
    private readonly onChange: (playing: boolean) => void,
    private readonly onError: (message: string) => void,
  ) {}

  say(text: string): void {
    this.chunks.push(...chunkSpeech(text));
    if (!this.playing && this.chunks.length > 0) void this.loop();
  }

  stop(): void {
    this.chunks = [];
    this.loopSignal?.abort();
    this.loopSignal = null;
    this.current?.pause();
    this.current = null;
    if (this.playing) {
      this.playing = false;
      this.onChange(false);
    }
  }

  private request(chunk: string, signal: AbortSignal): Promise<Blob> {
    const audio = speak(chunk, signal);
    // A request that is never awaited (the loop stopped) must not fail loudly.
    audio.catch(() => {});
    return audio;
  }

  private async loop(): Promise<void> {
    this.playing = true;
    this.onChange(true);
    const controller = new AbortController();
    this.loopSignal = controller;
    const { signal } = controller;
    let next: Promise<Blob> | null = null;
    while (this.chunks.length > 0 && !signal.aborted) {
      const chunk = this.chunks.shift() as string;
      const audio = next ?? this.request(chunk, signal);
      next = this.chunks.length > 0 ? this.request(this.chunks[0], signal) : null;
      let blob: Blob;
      try {
        blob = await audio;
      } catch (error) {
        if (!signal.aborted) this.onError(messageOf(error));
        break;
      }
      if (signal.aborted) break;
      // Text said while this chunk downloaded downloads while it plays.
      if (next === null && this.chunks.length > 0) next = this.request(this.chunks[0], signal);
      const playing = playAudio(blob);
      this.current = playing;
      await playing.done;
      if (this.current === playing) this.current = null;
    }
    if (this.loopSignal !== controller) return;
    this.loopSignal = null;
    this.chunks = [];
    this.playing = false;
    this.onChange(false);
  }
}
