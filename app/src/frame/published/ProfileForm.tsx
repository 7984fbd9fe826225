// The public handle and the name shown on published apps.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { accountApi } from "../../hosted/accountApi";
import { hostedKeys, useProfile } from "../../hosted/queries";
import { useSession } from "../../hosted/useSession";
import { Reveal } from "../../ui/motionPresets";

export function ProfileForm() {
  const signedIn = Boolean(useSession());
  const profile = useProfile(signedIn);
  const queryClient = useQueryClient();
  const [handle, setHandle] = useState<string | null>(null);
  const [name, setName] = useState<string | null>(null);
  const save = useMutation({
    mutationFn: () =>
      accountApi.setProfile(handle ?? profile.data?.handle ?? "", name ?? profile.data?.displayName ?? ""),
    onSuccess: () => {
      setHandle(null);
      setName(null);
      void queryClient.invalidateQueries({ queryKey: hostedKeys.profile });
    },
  });
  if (!signedIn || !profile.data) return null;
  const current = profile.data.handle;
  const edited = handle !== null || name !== null;
  const field = "rounded border border-neutral-700 bg-neutral-950 px-2 py-1";
  return (
    <form
      className="flex flex-col gap-2 text-sm"
      onSubmit={(event) => {
        event.preventDefault();
        save.mutate();
      }}
    >
      <div className="flex flex-wrap items-center gap-2">
        <label className="flex items-center gap-1">
          @
          <input
            aria-label="Handle"
            className={field}
            placeholder="yourname"
            value={handle ?? current ?? ""}
            onChange={(event) => setHandle(event.target.value)}
          />
        </label>
        <label className="flex items-center gap-1">
          Name shown
          <input
            className={field}
            maxLength={60}
            value={name ?? profile.data.displayName ?? ""}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <button
          type="submit"
          className="rounded border border-neutral-700 px-2 py-1 disabled:opacity-50"
          disabled={!edited || save.isPending}
        >
          {current ? "Save" : "Choose"}
        </button>
      </div>
      <p className="text-xs text-neutral-400">
        {current
          ? `Your public apps are listed on your page, /@${current} on the Quillmoor site, and each shows that you made it.`
          : "Optional: with a handle, your public apps are listed on a page of yours and show who made them. 3 to 30 letters, digits, _ or -."}
      </p>
      <Reveal kind="expand" as="p" className="text-amber-400">
        {save.error?.message}
      </Reveal>
    </form>
  );
}
