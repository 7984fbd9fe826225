// The public catalogue of services that can be paid. A service's words are its own claim: shown as
// text only.
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api } from "../../agent";
import { paymentKeys, type VendorEntry } from "../../agent/payments";
import { money } from "../format";
import { StateBadge, type useVendorChange } from "./VendorList";
import { messageOf } from "../../ui/errorMessage";

const minimumTerm = 2;

export function hostOfUrl(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export function CatalogBrowser({
  vendors,
  change,
}: {
  vendors: VendorEntry[];
  change: ReturnType<typeof useVendorChange>["change"];
}) {
  const [text, setText] = useState("");
  const [term, setTerm] = useState<string | null>(null);
  const search = useQuery({
    queryKey: paymentKeys.paidServices(term ?? ""),
    queryFn: async () => (await api.paidServices(term ?? "")).services,
    enabled: term !== null && term.length >= minimumTerm,
    staleTime: 60_000,
    retry: false,
  });
  const tooShort = text.trim().length < minimumTerm;
  return (
    <div className="flex flex-col gap-2">
      <h4 className="text-sm font-medium">Look through services that can be paid</h4>
      <form
        className="flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!tooShort) setTerm(text.trim());
        }}
      >
        <input
          aria-label="Search the catalogue"
          placeholder="web search, weather, image generation…"
          className="rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm"
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <button
          type="submit"
          className="rounded border border-neutral-700 px-2 py-1 text-sm disabled:opacity-50"
          disabled={tooShort || search.isFetching}
        >
          {search.isFetching ? "Looking…" : "Search"}
        </button>
      </form>
      {search.error && <p className="text-sm text-red-400">{messageOf(search.error)}</p>}
      {search.data && search.data.length === 0 && (
        <p className="text-sm text-neutral-400">Nothing in the catalogue for “{term}”.</p>
      )}
      {search.data && search.data.length > 0 && (
        <>
          <ul className="flex flex-col gap-2">
            {search.data.map((service) => {
              const host = hostOfUrl(service.url);
              const state = vendors.find((vendor) => vendor.host === host)?.state;
              return (
                <li key={service.url} className="flex flex-col text-sm">
                  <span className="flex flex-wrap items-center gap-2">
                    <span>{host}</span>
                    <span>{money(service.usd)} per call</span>
                    <span className={service.payers30d < 3 ? "text-amber-400" : "text-neutral-400"}>
                      {service.payers30d} {service.payers30d === 1 ? "payer" : "payers"} in 30 days
                    </span>
                    {state && <StateBadge state={state} />}
                    {state !== "approved" && (
                      <button
                        type="button"
                        className="text-xs text-sky-400"
                        onClick={() => void change(host, "approved")}
                      >
                        Approve
                      </button>
                    )}
                    {state !== "blocked" && (
                      <button
                        type="button"
                        className="text-xs text-sky-400"
                        onClick={() => void change(host, "blocked")}
                      >
                        Block
                      </button>
                    )}
                  </span>
                  <span className="text-xs text-neutral-400">{service.description}</span>
                </li>
              );
            })}
          </ul>
          <p className="text-xs text-neutral-500">
            This is a public list that anyone can add a service to. A service is a stranger&apos;s server:
            what it says of itself is its own claim.
          </p>
        </>
      )}
    </div>
  );
}
