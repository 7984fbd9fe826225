// The field for a code a sign-in page shows.
import { useState } from "react";

export function CodeInput({ onSubmit }: { onSubmit: (code: string) => Promise<unknown> }) {
  const [code, setCode] = useState("");
  const send = () => {
    if (code.trim() === "") return;
    onSubmit(code).then(
      () => setCode(""),
      () => {},
    );
  };
  return (
    <form
      className="flex gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        send();
      }}
    >
      <input
        value={code}
        onChange={(event) => setCode(event.target.value)}
        placeholder="paste code"
        aria-label="Code"
        className="min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-900 px-2 py-1"
      />
      <button type="submit" className="rounded border border-neutral-700 px-2 py-1">
        Submit
      </button>
    </form>
  );
}
