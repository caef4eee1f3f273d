/*
 * Gives tests a controllable start-page link and update service in place of the real ones. link()
 * and updates() hand out structs of lambdas that capture this, so the fake must outlive every copy
 * of them. One mutex and one condition variable guard the client list, the recorded searches and
 * the connection handshake. The connection handshake runs in this order: the page's thread enters
 * connectToClient and blocks, the test waits with waitForConnectCalls, answers with answerConnect,
 * then waits with waitForConnectsReturned before checking the result. The counters and update
 * flags are plain public fields that tests set or read directly.
 */
#pragma once

// A stand-in for the start page's link and update service: a switchable
// linked state, a scripted client list, recorded searches and state
// requests, and a connection that waits until the test answers it (on the
// page's connecting thread). The update side has scripted flags and records
// download requests and opened folders.

#include "editor/pages/SplashServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

class FakeSplashServices
{
public:
    // Setting an answer wakes a connectToClient still blocked in its wait, so that thread returns
    // false instead of waiting out its timeout.
    ~FakeSplashServices()
    {
        // A connection still waiting must not outlive the test.
        answerConnect (false);
    }

    SplashLink link()
    {
        SplashLink l;
        // Each lambda captures this, so the fake must still exist when the page calls any of them.
        l.isLinked = [this] { return linked.load(); };
        l.getAvailableClients = [this]
        {
            const std::lock_guard<std::mutex> g (lock);
            // Returns a copy taken under the lock, so the caller never reads the list while
            // setClients replaces it.
            return clients;
        };
        l.searchForClients = [this] (int id)
        {
            const std::lock_guard<std::mutex> g (lock);
            searches.push_back (id);
        };
        l.connectToClient = [this] (const AvailableClient& client, SplashLink::ConnectedCallback onConnected)
        {
            std::unique_lock<std::mutex> g (lock);
            connectCalls.push_back (client);
            // Wakes waitForConnectCalls, which checks connectCalls.size() against its count.
            changed.notify_all();

            // Waits at most 20 seconds. On timeout it records a test failure but does not throw,
            // so value_or(false) below turns the missing answer into a failed connection.
            if (! changed.wait_for (g, std::chrono::seconds (20), [this] { return answer.has_value(); }))
                ADD_FAILURE() << "the test never answered the connection";

            const bool success = answer.value_or (false);
            // Each answer serves exactly one connection. An answer set before any call is kept and
            // used by the next call.
            answer.reset();
            if (success)
            {
                linked = true;
                // The lock is released around the callback so that the callback can call back into
                // this fake, which locks the same non-recursive mutex, without deadlocking.
                g.unlock();
                onConnected (client.productType);
                g.lock();
            }
            // Counted only after onConnected has returned, so a test that sees
            // waitForConnectsReturned succeed knows the callback has finished.
            ++connectsReturned;
            changed.notify_all();
            return success;
        };
        l.requestClientState = [this] { ++stateRequests; };
        return l;
    }

    SplashUpdates updates()
    {
        SplashUpdates u;
        u.isUpdateAvailable = [this] { return updateAvailable.load(); };
        u.getDownloadState = [this] { return downloadState.load(); };
        u.getDownloadsEnded = [this] { return downloadsEnded.load(); };
        u.getDownloadFolderPath = [this] { return downloadFolder; };
        u.downloadUpdate = [this] { ++downloadRequests; };
        u.openFolder = [this] (const juce::File& f)
        {
            openedFolders.push_back (f);
            // Reports success for every folder and only records it.
            return true;
        };
        return u;
    }

    void setClients (juce::Array<AvailableClient> list)
    {
        const std::lock_guard<std::mutex> g (lock);
        clients = std::move (list);
    }

    std::vector<int> getSearches() const
    {
        const std::lock_guard<std::mutex> g (lock);
        return searches;
    }

    // Lets a waiting (or the next) connection end.
    void answerConnect (bool success)
    {
        // Overwrites any earlier answer that no connection has used yet.
        const std::lock_guard<std::mutex> g (lock);
        answer = success;
        changed.notify_all();
    }

    bool waitForConnectCalls (size_t count)
    {
        std::unique_lock<std::mutex> g (lock);
        // Returns false if fewer than count calls have arrived within 10 seconds. Calls beyond
        // count also satisfy the wait.
        return changed.wait_for (g, std::chrono::seconds (10), [&] { return connectCalls.size() >= count; });
    }

    bool waitForConnectsReturned (int count)
    {
        std::unique_lock<std::mutex> g (lock);
        return changed.wait_for (g, std::chrono::seconds (10), [&] { return connectsReturned >= count; });
    }

    size_t numConnectCalls() const
    {
        const std::lock_guard<std::mutex> g (lock);
        return connectCalls.size();
    }

    // The link.
    std::atomic<bool> linked { false };
    std::atomic<int> stateRequests { 0 };

    // The update service.
    std::atomic<bool> updateAvailable { false };
    std::atomic<int> downloadState { 0 };
    std::atomic<int> downloadsEnded { 0 };
    juce::String downloadFolder;
    int downloadRequests = 0;
    std::vector<juce::File> openedFolders;

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex lock;
    std::condition_variable changed;
    juce::Array<AvailableClient> clients;
    std::vector<int> searches;
    std::vector<AvailableClient> connectCalls;
    // Empty means no answer is pending. Set by answerConnect and cleared by the connection that
    // uses it.
    std::optional<bool> answer;
    int connectsReturned = 0;
};

// Uses number for both the client id and the client number, so tests can tell clients apart by one
// value.
inline AvailableClient makeClient (ProductType type, int number, bool clientOutdated = false, bool hostOutdated = false)
{
    AvailableClient c;
    c.productType = type;
    c.clientId = number;
    c.clientNumber = number;
    c.clientOutdated = clientOutdated;
    c.hostOutdated = hostOutdated;
    return c;
}
