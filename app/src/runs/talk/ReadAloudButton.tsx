// Reads one answer aloud; one reading plays at a time in the whole page.
import { Square, Volume2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { analytics } from "../../hosted/analytics";
import { IconButton } from "../IconButton";
import { SpeechQueue } from "./speechQueue";
import { speechText } from "./speechText";

let currentReading: SpeechQueue | null = null;

export function ReadAloudButton({ text, className }: { text: string; className?: string }) {
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const queue = useRef<SpeechQueue | null>(null);
  // Going away stops only this button's own reading, never another answer's.
  useEffect(() => () => queue.current?.stop(), []);

  function press() {
    if (reading && queue.current) {
      queue.current.stop();
      return;
    }
    currentReading?.stop();
    setError(null);
    const next: SpeechQueue = new SpeechQueue(
      (playing) => {
        setReading(playing);
        if (!playing && currentReading === next) currentReading = null;
      },
      (message) => setError(message),
    );
    queue.current = next;
    currentReading = next;
    next.say(speechText(text, 3000));
    analytics.capture({ name: "voice_used", kind: "read_aloud" });
  }

  const title = error ?? (reading ? "Stop reading" : "Read aloud");
  return (
    <IconButton title={title} pressed={reading} className={className} onClick={press}>
      {reading ? <Square size={13} /> : <Volume2 size={13} className={error ? "text-rose-400" : undefined} />}
    </IconButton>
  );
}
