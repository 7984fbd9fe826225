// The "Quillmoor account" section: signing in to the hosted account by GitHub, Google or an e-mailed
// link or code, and signing out. The profile form is drawn by whoever gives one.
import { useMutation } from "@tanstack/react-query";
import { useState, type FormEvent, type ReactNode } from "react";
import { hostedConfigured } from "../../hosted/hostedClient";
import {
  cancelSignIn,
  signInWithEmail,
  signInWithProvider,
  signOut,
  verifyEmailCode,
} from "../../hosted/signIn";
import { useSession } from "../../hosted/useSession";
import { accountError } from "./accountError";

const button = "rounded border border-neutral-700 px-3 py-1 text-sm disabled:opacity-50";
const providers = [
  ["github", "GitHub"],
  ["google", "Google"],
] as const;
const field = "rounded border border-neutral-700 bg-transparent px-2 py-1 text-sm";

function EmailSent({ address, onCode }: { address: string; onCode: (code: string) => void }) {
  const [code, setCode] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (code.trim() !== "") onCode(code.trim());
  };
  return (
    <div className="flex flex-col gap-2 text-sm">
      <p>We sent an email to {address}. Open the link in it on this computer and you are signed in here.</p>
      <form className="flex flex-wrap items-center gap-2" onSubmit={submit}>
        If the email shows a code, enter it:
        <input
          className={field}
          placeholder="code"
          inputMode="numeric"
          autoComplete="one-time-code"
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
        <button type="submit" className={button}>
          Verify
        </button>
        <button type="button" className={button} onClick={() => void cancelSignIn()}>
          Cancel
        </button>
      </form>
    </div>
  );
}

export function AccountSection({ profileForm }: { profileForm?: ReactNode }) {
  const session = useSession();
  const [email, setEmail] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  // The browser step's text shows once the browser was asked to open, not while the sign-in prepares.
  const [browserOpened, setBrowserOpened] = useState(false);
  const provider = useMutation({
    mutationFn: (id: string) => signInWithProvider(id, () => setBrowserOpened(true)),
    onMutate: () => setBrowserOpened(false),
  });
  const mail = useMutation({
    mutationFn: (address: string) => signInWithEmail(address, () => setSentTo(address)),
    onSettled: () => setSentTo(null),
  });
  const code = useMutation({ mutationFn: (token: string) => verifyEmailCode(sentTo ?? "", token) });
  const out = useMutation({ mutationFn: signOut });
  const signingIn = provider.isPending || mail.isPending;

  let view: ReactNode;
  if (session === undefined) view = <p>…</p>;
  else if (session)
    view = (
      <div className="flex flex-col gap-2 text-sm">
        <div className="flex items-center gap-2">
          <span>{session.user.email}</span>
          <button type="button" className={button} disabled={out.isPending} onClick={() => out.mutate()}>
            Sign out
          </button>
        </div>
        {profileForm}
      </div>
    );
  else if (provider.isPending && browserOpened)
    view = (
      <div className="flex items-center gap-2 text-sm">
        <p>Finish signing in in the browser window that just opened. This page updates by itself.</p>
        <button type="button" className={button} onClick={() => void cancelSignIn()}>
          Cancel
        </button>
      </div>
    );
  else if (mail.isPending && sentTo !== null)
    view = <EmailSent address={sentTo} onCode={(token) => code.mutate(token)} />;
  else
    view = (
      <div className="flex flex-col gap-2">
        <div className="flex gap-2">
          {providers.map(([id, name]) => (
            <button
              key={id}
              type="button"
              className={button}
              disabled={signingIn}
              onClick={() => provider.mutate(id)}
            >
              Continue with {name}
            </button>
          ))}
        </div>
        <form
          className="flex gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            const address = email.trim();
            if (address !== "") mail.mutate(address);
          }}
        >
          <input
            type="email"
            className={field}
            placeholder="you@example.com"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
          <button type="submit" className={button} disabled={signingIn}>
            Email me a sign-in link
          </button>
        </form>
      </div>
    );

  const error = accountError([provider.error, mail.error, code.error, out.error]);
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Quillmoor account</h2>
      {!hostedConfigured && (
        <p className="text-sm text-amber-300">
          This build has no key for the Quillmoor sign-in service, so signing in is not available.
        </p>
      )}
      {view}
      {error && <p className="text-sm text-red-400">{error}</p>}
    </section>
  );
}
