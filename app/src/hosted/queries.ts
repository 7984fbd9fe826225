// Cached hosted queries that several screens share. Each runs only while its argument (signed in)
// is true.
import { useQuery } from "@tanstack/react-query";
import { accountApi } from "./accountApi";
import { connectApi, webApi } from "./webApi";

export const hostedKeys = {
  profile: ["profile"] as const,
  team: ["hosted", "team"] as const,
  connectedAccounts: ["hosted", "connect", "accounts"] as const,
  myApps: ["my-apps"] as const,
  /** Whether the welcome questions were answered; every form under `welcomeAll`. */
  welcomeAll: ["welcome"] as const,
  welcome: (signedIn: boolean) => ["welcome", signedIn] as const,
};

export function useProfile(enabled: boolean) {
  return useQuery({ queryKey: hostedKeys.profile, queryFn: accountApi.profile, enabled });
}

export function useTeam(enabled: boolean) {
  return useQuery({
    queryKey: hostedKeys.team,
    queryFn: webApi.team.get,
    enabled,
    refetchOnWindowFocus: true,
    retry: false,
  });
}

export function useConnectedAccounts(enabled: boolean) {
  return useQuery({
    queryKey: hostedKeys.connectedAccounts,
    queryFn: connectApi.accounts,
    enabled,
    refetchOnWindowFocus: true,
    retry: false,
  });
}
