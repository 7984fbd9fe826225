// A ready-made caption for posting the project's picture, and the posts it opens.
import { useState } from "react";
import type { Project } from "../../agent";
import { OpenButton } from "../../ui/ExternalLink";
import { postOnLinkedInUrl, postOnXUrl, shareCaption } from "./captureTexts";
import { messageOf } from "../../ui/errorMessage";

const buttonClass = "rounded border border-neutral-700 px-2 py-0.5";

export function ShareIt({ project }: { project: Project }) {
  const caption = shareCaption(project);
  const [copied, setCopied] = useState(false);
  const [copyError, setCopyError] = useState<string | null>(null);
  const copy = () => {
    navigator.clipboard.writeText(caption).then(
      () => setCopied(true),
      (error: unknown) => setCopyError(messageOf(error)),
    );
  };
  return (
    <section className="flex flex-col gap-1">
      <h3 className="font-semibold">Share it</h3>
      <textarea
        readOnly
        aria-label="Caption"
        value={caption}
        className="h-16 resize-none rounded border border-neutral-800 bg-neutral-950 p-1"
      />
      <div className="flex flex-wrap gap-2">
        <button type="button" className={buttonClass} onClick={copy}>
          {copied ? "Copied" : "Copy the text"}
        </button>
        <OpenButton className={buttonClass} address={postOnXUrl(caption)}>
          Post on X
        </OpenButton>
        <OpenButton className={buttonClass} address={postOnLinkedInUrl(caption)}>
          Post on LinkedIn
        </OpenButton>
      </div>
      {copyError && <p className="text-rose-400">{copyError}</p>}
      <p className="text-neutral-500">Download the picture and attach it to the post.</p>
    </section>
  );
}
